// The windowing service under SDL's dummy video driver, driven by injected SDL
// events: the queue, buttons, the drop-down list, the list box, the keyboard,
// message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/windowing.h"
#include "platform/windowing_native.h"
#include "tests/windowing/input.h"

using namespace platform;
using namespace testinput;

namespace {

// Drives real windows and controls with injected SDL events and checks what they report back. The
// fixture opens one top-level window whose procedure writes commands and close requests to a
// shared log. Tests push events, call Pump to have them handled, and then read the log or ask the
// control for its state; nothing pushed takes effect before that pump. A derived fixture adds a
// list box for the scrolling tests. The last test needs no window and checks the text written to
// standard error.
struct Seen {
    MessageId id;
    int notification;
    int controlId;
};
// Global because the window procedure is a plain function with no pointer to the fixture. SetUp
// empties it, so entries from an earlier test do not count.
std::vector<Seen> Log;

MessageResult RecordingProc(WindowHandle w, MessageId m, MessageParam first, MessageParam second) {
    if (m == MessageId::Command) {
        Log.push_back({m, CommandNotification(first), CommandControlId(first)});
        // For a command, `second` carries the handle of the control that sent it, and that control
        // must be a child of the window being told.
        EXPECT_EQ(ParentWindow(reinterpret_cast<WindowHandle>(second)), w);
        return 0;
    }
    if (m == MessageId::Close) {
        Log.push_back({m, 0, 0});
        // Close does not go on to the default procedure; the window stays until TearDown destroys
        // it.
        return 0;
    }
    return DefaultWindowProcedure(w, m, first, second);
}

// Ids of the clicked controls in the order of their clicks. Other notifications, such as a changed
// selection, are left out.
std::vector<int> Clicks() {
    std::vector<int> ids;
    for (const Seen& s : Log) {
        if (s.id == MessageId::Command && s.notification == NotifyClicked) {
            ids.push_back(s.controlId);
        }
    }
    return ids;
}

class Windowing : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWindowClass({"TestWindow", RecordingProc, 0, nullptr, Brush::ButtonFace});
        top = CreateTopLevelWindow("TestWindow", "test", StyleVisible | StyleCaption, 10, 10, 406,
                                   325);
        ASSERT_NE(top, nullptr);
        // Handles the messages and the paint caused by creation, so that tests start with an empty
        // queue and an empty log.
        Pump();
        Log.clear();
    }
    void TearDown() override {
        DestroyWindow(top);
        // Clears what the destruction and the test left in the queue before the next test opens
        // its window.
        Pump();
    }
    // All buttons share y = 10 and a size of 60 x 24, so x values 70 apart leave a gap of 10.
    // ClickControl hits the button at x = 10 at (40, 22).
    WindowHandle Button(ControlKind kind, const char* text, int x, int id) {
        return CreateControl(top, kind, text, StyleVisible | StyleTabStop, x, 10, 60, 24, id);
    }
    WindowHandle top = nullptr;
};

TEST_F(Windowing, CaptionFrameIsTakenFromTheOuterSize) {
    Rect r{};
    GetClientRect(top, &r);
    // The client rectangle starts at 0, so its right and bottom are the width and height.
    // GetWindowRect below gives the outer frame at its position instead: 10 + 325 = 335.
    EXPECT_EQ(r.right, 406 - 2 * CaptionFrameWidth);
    EXPECT_EQ(r.bottom, 325 - CaptionFrameTop - CaptionFrameBottom);
    GetWindowRect(top, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 335);
    // The tests run on SDL's dummy video driver, whose one display is 1024 x 768.
    EXPECT_EQ(GetScreenMetric(ScreenMetric::Width), 1024);
    EXPECT_EQ(GetScreenMetric(ScreenMetric::Height), 768);
}

TEST_F(Windowing, QueueTakesOnlyWhatWaitsAndQuitEndsTheWait) {
    Message m{};
    EXPECT_FALSE(TakeMessage(&m));
    PostWindowMessage(top, MessageId::KeyDown, KeyHome, 0);
    PostQuitMessage(7);
    ASSERT_TRUE(WaitForMessage(&m));
    EXPECT_EQ(m.window, top);
    EXPECT_EQ(m.first, KeyHome);
    // The wait returns false for Quit but still fills in the message, with the exit code in
    // `first`.
    ASSERT_FALSE(WaitForMessage(&m));
    EXPECT_EQ(m.id, MessageId::Quit);
    EXPECT_EQ(m.first, 7);
    // Quit is delivered once; taking it removes it.
    EXPECT_FALSE(TakeMessage(&m));
    // An invalid window gets one Paint once nothing else waits.
    InvalidateWindow(top);
    ASSERT_TRUE(TakeMessage(&m));
    EXPECT_EQ(m.id, MessageId::Paint);
    // Taking the Paint is enough to clear the request, even though it is never dispatched here.
    EXPECT_FALSE(TakeMessage(&m));
}

TEST_F(Windowing, CloseRequestReachesTheProcedure) {
    CloseRequest(top);
    Pump();
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].id, MessageId::Close);
}

TEST_F(Windowing, ButtonsClickOnReleaseInsideOnly) {
    WindowHandle push = Button(ControlKind::PushButton, "A", 10, 1);
    WindowHandle check = Button(ControlKind::PushLikeCheckBox, "B", 80, 2);
    WindowHandle off = Button(ControlKind::PushButton, "C", 150, 3);
    EnableWindow(off, false);

    ClickControl(push);
    ClickControl(check);
    ClickControl(off);
    Press(top, 20, 20); // pressed on A, dragged off, released outside: no click
    Move(top, 300, 200);
    Release(top, 300, 200);
    Pump();
    // C is disabled and A's second press was released elsewhere, which leaves one click for A and
    // one for B.
    EXPECT_EQ(Clicks(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(IsChecked(check));
    ClickControl(check);
    Pump();
    EXPECT_FALSE(IsChecked(check));
    EXPECT_FALSE(IsChecked(push)); // only the check box has a ticked state
}

TEST_F(Windowing, TabOrderSkipsDisabledAndPassiveControlsAndKeysPressButtons) {
    // Has the tab-stop style on purpose: a group box is passed over all the same.
    CreateControl(top, ControlKind::GroupBox, "g", StyleVisible | StyleTabStop, 0, 0, 300, 50);
    WindowHandle a = Button(ControlKind::PushButton, "A", 10, 1);
    WindowHandle b = Button(ControlKind::PushButton, "B", 80, 2);
    WindowHandle c = Button(ControlKind::PushButton, "C", 150, 3);
    WindowHandle go = Button(ControlKind::DefaultPushButton, "GO", 220, 4);
    EnableWindow(b, false);

    PressKey(top, SDLK_TAB);
    Pump();
    EXPECT_EQ(FocusedControl(top), a);
    PressKey(top, SDLK_TAB);
    Pump();
    EXPECT_EQ(FocusedControl(top), c);
    // Only a key-down event is pushed, so a button clicks on the press and does not wait for the
    // release.
    PressKey(top, SDLK_SPACE);
    PressKey(top, SDLK_TAB);
    PressKey(top, SDLK_TAB); // wraps to the first
    Pump();
    EXPECT_EQ(FocusedControl(top), a);
    PressKey(top, SDLK_TAB, KMOD_LSHIFT);
    Pump();
    EXPECT_EQ(FocusedControl(top), go);
    // Focus goes back from GO to C. Enter then reports id 4, not C's id 3, and leaves the focus on
    // C.
    PressKey(top, SDLK_TAB, KMOD_LSHIFT);
    PressKey(top, SDLK_RETURN); // Enter presses the default button, wherever the focus is
    Pump();
    EXPECT_EQ(FocusedControl(top), c);
    EXPECT_EQ(Clicks(), (std::vector<int>{3, 4}));
}

TEST_F(Windowing, SortedDropDownListKeepsTextOrderAndEqualTexts) {
    WindowHandle combo = CreateControl(top, ControlKind::DropDownList, nullptr,
                                       StyleVisible | StyleSorted, 0, 0, 100, 120);
    for (const char* t : {"b", "a x", "B", "a", "c"}) {
        ComboAddText(combo, t);
    }
    std::vector<std::string> texts;
    char buffer[8];
    for (int i = 0; i < ComboCount(combo); ++i) {
        ASSERT_GE(ComboText(combo, i, buffer, sizeof buffer), 0);
        texts.emplace_back(buffer);
    }
    // Case is ignored in the ordering, so "b" and "B" count as equal and stay in the order they
    // were added.
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "a x", "b", "B", "c"}));
    // -1 marks an index past the end and, below, a buffer without room for even the NUL.
    EXPECT_EQ(ComboText(combo, 5, buffer, sizeof buffer), -1);
    EXPECT_EQ(ComboText(combo, 0, buffer, 0), -1);
    char small[3] = {'#', '#', '#'};
    EXPECT_EQ(ComboText(combo, 1, small, 2), 1); // cut to the buffer, NUL inside it
    EXPECT_STREQ(small, "a");
}

TEST_F(Windowing, SelectPrefixSearchesAfterTheStartAndWrapsToItLast) {
    WindowHandle combo =
        CreateControl(top, ControlKind::DropDownList, nullptr, StyleVisible, 0, 0, 100, 120);
    for (const char* t : {"abc", "xyz", "ABD", "q"}) {
        ComboAddText(combo, t);
    }
    // A start of 0 searches entries 1, 2, 3 and then 0, so "ab" finds "ABD" at 2 before "abc". A
    // start of 2 tries 3 and then 0. "abcd" is longer than "abc" and matches nothing.
    struct Case {
        int start;
        const char* prefix;
        int expected;
    } cases[] = {
        {0, "ab", 2},  // index 0 matches too, but is searched last
        {2, "ab", 0},  // wraps around
        {-1, "ab", 0}, // -1 searches from the start
        {0, "AbC", 0}, // case ignored, found only on the wrap
        {0, "XY", 1},  {0, "abcd", -1},
        {0, "", 1}, // an empty prefix matches the first entry searched
    };
    for (const Case& c : cases) {
        // Selects entry 3 before each case, so that a failed search can be seen to leave the
        // selection alone.
        ComboSelectIndex(combo, 3);
        EXPECT_EQ(ComboSelectPrefix(combo, c.start, c.prefix), c.expected) << c.prefix;
        EXPECT_EQ(ComboSelectedIndex(combo), c.expected < 0 ? 3 : c.expected) << c.prefix;
    }
}

TEST_F(Windowing, DropDownListOpensPicksAndClosesWithTheMouse) {
    // The height includes the dropped list: 21 + 2 + 3 * 14 = 65 leaves room for three rows of 14
    // pixels.
    WindowHandle combo = CreateControl(top, ControlKind::DropDownList, nullptr,
                                       StyleVisible | StyleTabStop | StyleVerticalScroll, 20, 30,
                                       120, 21 + 2 + 3 * 14, 9);
    for (const char* t : {"zero", "one", "two", "three", "four"}) {
        ComboAddText(combo, t);
    }
    ComboSelectIndex(combo, 0);
    ClickControl(combo);
    Pump();
    ASSERT_TRUE(ComboIsOpen(combo));
    EXPECT_EQ(FocusedControl(top), combo);
    // An entry out of view has an empty rectangle, so look one up only after scrolling it into
    // view.
    EXPECT_EQ(ComboEntryRect(combo, 3).right, 0); // only three rows fit: the fourth is hidden
    ClickRect(top, ComboEntryRect(combo, 2));
    Pump();
    EXPECT_FALSE(ComboIsOpen(combo));
    EXPECT_EQ(ComboSelectedIndex(combo), 2);
    // One message in all: neither selecting from code nor opening the list sent a command.
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].notification, NotifySelectionChanged);
    EXPECT_EQ(Log[0].controlId, 9);

    // Scroll the open list with the wheel, pick the last entry; a click
    // elsewhere only closes the list.
    ClickControl(combo);
    Pump();
    const Rect row = ComboEntryRect(combo, 2);
    Wheel(top, -1, row.left + 5, row.top + 5);
    Pump();
    // Entry 4 shows only when the three rows hold entries 2 to 4, so the one wheel step must have
    // moved the list by two rows. The rectangle is asked for after the pump because scrolling
    // changes it.
    ClickRect(top, ComboEntryRect(combo, 4));
    Pump();
    EXPECT_EQ(ComboSelectedIndex(combo), 4);
    ClickControl(combo);
    // The list covers x from 20 to 140, so 300 lies outside it. Both clicks are queued together:
    // the first opens the list and the second closes it.
    Click(top, 300, 250);
    Pump();
    EXPECT_FALSE(ComboIsOpen(combo));
    EXPECT_EQ(ComboSelectedIndex(combo), 4);
}

// The navy highlight rows of an open list, drawn into memory.
std::vector<int> HighlightedRows(WindowHandle top, WindowHandle combo, int count) {
    SDL_Surface* s = RenderToSurface(top);
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) {
        const Rect e = ComboEntryRect(combo, i);
        // Samples one pixel per row, at mid-height and near the right edge, clear of the short
        // texts. Surface rows are w pixels apart because a 32-bit surface needs no padding, and
        // client coordinates serve directly as surface coordinates.
        const Uint32 p =
            static_cast<const Uint32*>(s->pixels)[(e.top + e.bottom) / 2 * s->w + e.right - 3];
        // SDL_MapRGB gives full alpha in this format, so the drawn pixel must be opaque as well as
        // navy.
        if (p == SDL_MapRGB(s->format, 0, 0, 128)) {
            rows.push_back(i);
        }
    }
    SDL_FreeSurface(s);
    return rows;
}

TEST_F(Windowing, OpenListHighlightFollowsThePointerAndTheKeysTakeItBack) {
    WindowHandle combo = CreateControl(top, ControlKind::DropDownList, nullptr,
                                       StyleVisible | StyleTabStop, 20, 30, 120, 21 + 2 + 4 * 14);
    for (const char* t : {"a", "b", "c", "d"}) {
        ComboAddText(combo, t);
    }
    ComboSelectIndex(combo, 0);
    ClickControl(combo);
    Pump();
    ASSERT_TRUE(ComboIsOpen(combo));
    EXPECT_EQ(HighlightedRows(top, combo, 4), std::vector<int>{0});
    const Rect third = ComboEntryRect(combo, 2);
    Move(top, third.left + 4, third.top + 4);
    Pump();
    EXPECT_EQ(HighlightedRows(top, combo, 4), std::vector<int>{2});
    EXPECT_EQ(ComboSelectedIndex(combo), 0) << "pointing is not choosing";
    PressKey(top, SDLK_DOWN);
    Pump();
    // The key moves on from the selected entry 0, not from entry 2 under the pointer: 0 + 1 = 1.
    EXPECT_EQ(HighlightedRows(top, combo, 4), std::vector<int>{1});
    PressKey(top, SDLK_ESCAPE);
    Pump();
    EXPECT_FALSE(ComboIsOpen(combo));
}

TEST_F(Windowing, ArrowsMoveTheFocusedDropDownSelectionWithinTheEntries) {
    WindowHandle combo = CreateControl(top, ControlKind::DropDownList, nullptr,
                                       StyleVisible | StyleTabStop, 20, 30, 120, 100);
    for (const char* t : {"a", "b", "c"}) {
        ComboAddText(combo, t);
    }
    SetFocus(combo);
    // Nothing is selected at first, so the first Down lands on 0. Right acts like Down and Left
    // like Up, and at either end the selection stays put instead of wrapping.
    struct Step {
        SDL_Keycode key;
        int expected;
    } steps[] = {{SDLK_DOWN, 0}, {SDLK_DOWN, 1}, {SDLK_RIGHT, 2}, {SDLK_DOWN, 2},
                 {SDLK_UP, 1},   {SDLK_LEFT, 0}, {SDLK_UP, 0},    {SDLK_END, 2}};
    for (const Step& s : steps) {
        PressKey(top, s.key);
        Pump();
        EXPECT_EQ(ComboSelectedIndex(combo), s.expected) << SDL_GetKeyName(s.key);
    }
}

class LogListTest : public Windowing {
protected:
    void SetUp() override {
        // Must come first: it creates the window that the list is placed in.
        Windowing::SetUp();
        // The height is 2 + 5 * 14 + 7 = 79: five whole lines and a rest of 7 pixels, which does
        // not count as a visible line.
        list = CreateControl(top, ControlKind::ListBox, nullptr,
                             StyleVisible | StyleVerticalScroll | StyleScrollBarAlways |
                                 StyleNoSelection | StyleNoIntegralHeight | StyleStaticEdge,
                             10, 10, 200, 2 + 5 * 14 + 7);
    }
    // Numbering restarts at "0" on each call, so a later Fill(1) adds another "0".
    void Fill(int lines) {
        for (int i = 0; i < lines; ++i) {
            ListAddText(list, std::to_string(i).c_str());
        }
    }
    // A one-pixel rectangle, so that ClickRect hits exactly that point. The list spans x 10 to 210
    // and y 10 to 89, which puts the lower arrow at (201, 80) and the upper one at (201, 18).
    Rect ScrollArrow(bool down) const {
        const Rect r = ControlRect(list);
        const int x = r.right - 1 - 8;
        return down ? Rect{x, r.bottom - 9, x + 1, r.bottom - 8}
                    : Rect{x, r.top + 8, x + 1, r.top + 9};
    }
    WindowHandle list = nullptr;
};

TEST_F(LogListTest, ScrollBarIsDisabledUntilTheLinesOverflow) {
    EXPECT_EQ(ListVisibleLines(list), 5);
    // Five lines fill the view exactly, so there is nothing to scroll and the click on the arrow
    // has no effect. The sixth line enables the bar.
    Fill(5);
    EXPECT_FALSE(ListScrollBarEnabled(list));
    ClickRect(top, ScrollArrow(true));
    Pump();
    EXPECT_EQ(ListTopIndex(list), 0);
    Fill(1);
    EXPECT_TRUE(ListScrollBarEnabled(list));
}

TEST_F(LogListTest, NewLinesFollowTheEndOnlyWhenTheViewIsThere) {
    Fill(8);
    // 8 lines - 5 visible = 3.
    EXPECT_EQ(ListTopIndex(list), 3); // the newest line stays in view
    ListScrollTo(list, 0);
    Fill(1);
    EXPECT_EQ(ListTopIndex(list), 0); // a reader who scrolled back is left there
    char text[4];
    ASSERT_EQ(ListText(list, 8, text, sizeof text), 1);
    EXPECT_STREQ(text, "0");
}

TEST_F(LogListTest, WheelAndScrollBarMoveTheView) {
    Fill(20);
    ListScrollTo(list, 0);
    const Rect r = ControlRect(list);
    Wheel(top, -1, r.left + 20, r.top + 20);
    Pump();
    // One wheel step moves three lines. The ten steps back up would go far past the start and stop
    // at 0.
    EXPECT_EQ(ListTopIndex(list), 3);
    Wheel(top, 10, r.left + 20, r.top + 20);
    Pump();
    EXPECT_EQ(ListTopIndex(list), 0);
    ClickRect(top, ScrollArrow(true));
    ClickRect(top, ScrollArrow(true));
    Pump();
    // Each arrow click moves one line.
    EXPECT_EQ(ListTopIndex(list), 2);
    ClickRect(top, ScrollArrow(false));
    Pump();
    EXPECT_EQ(ListTopIndex(list), 1);
    // Drag the thumb to the bottom of the track: the last page shows.
    const int x = r.right - 1 - 8;
    // Below the list's top come 1 pixel of edge and 16 of arrow button, then 5 more to land on the
    // thumb.
    Press(top, x, r.top + 1 + 16 + 2 + 3); // inside the thumb, near the top of the track
    // Ends on the list's last pixel row, below the track. The view still stops at the last full
    // page: 20 - 5 = 15.
    Move(top, x, r.bottom - 1);
    Release(top, x, r.bottom - 1);
    Pump();
    EXPECT_EQ(ListTopIndex(list), 15);
}

// Uses plain TEST, so the fixture opens no window here. Each box becomes one line, caption first,
// and a call without a caption is given "Error".
TEST(MessageBox, WithoutAScreenTheBoxGoesToStandardError) {
    ::testing::internal::CaptureStderr();
    ShowMessageBox("Demonstration aborted, darn it...", "User interruption");
    ShowMessageBox("DirectDraw Error!");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "User interruption: Demonstration aborted, darn it...\nError: DirectDraw Error!\n");
}

} // namespace
