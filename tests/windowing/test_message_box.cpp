// Message boxes as windows of our own (under SDL's dummy video driver, driven
// by injected events), their text wrapping, and the end of the process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/windowing.h"
#include "platform/windowing_internal.h"
#include "platform/windowing_native.h"
#include "tests/windowing/input.h"

using namespace platform;
using namespace testinput;

namespace {

// The top-level window with this caption, or null.
WindowHandle FindTopLevel(const std::string& caption) {
    // SDL numbers its windows from 1 and uses 0 for none. A window with an id of 256 or more is
    // not found, so a test program that opens very many windows needs a higher bound.
    for (Uint32 id = 1; id < 256; ++id) {
        WindowHandle w = WindowFromNativeId(id);
        if (w != nullptr && ParentWindow(w) == nullptr && caption == WindowText(w)) {
            return w;
        }
    }
    return nullptr;
}

MessageResult OwnerProc(WindowHandle w, MessageId m, MessageParam first, MessageParam second) {
    return DefaultWindowProcedure(w, m, first, second);
}

// What the first wait saw, copied while the box was up, because the box is gone once the call
// returns. The handle is for the dismissing step only.
struct SeenBox {
    WindowHandle box = nullptr;
    Rect rect{};
    std::string okText;
    bool okFocused = false;
    bool okIsDefault = false; // drawn with the default button's thick frame
    // Starts as true, so a test that expects a disabled owner fails if the look never happened.
    bool ownerEnabled = true;
};

// Shows a box over `owner`; the first wait looks at it, the second dismisses it
// with `dismiss`. Fails (instead of hanging) when the box stays up.
SeenBox ShowAndDismiss(const char* text, const char* caption, WindowHandle owner,
                       const std::function<void(WindowHandle box)>& dismiss) {
    // ShowMessageBoxWindow runs its own message loop and returns only when the box is closed, so
    // the script must be in place before the call. It then acts from inside that loop, one step
    // per wait.
    SeenBox seen;
    Script script({[&] {
                       seen.box = FindTopLevel(caption);
                       // ASSERT_NE leaves this step only; the dismissing step still runs at the
                       // next wait.
                       ASSERT_NE(seen.box, nullptr);
                       GetWindowRect(seen.box, &seen.rect);
                       WindowHandle ok = FocusedControl(seen.box);
                       seen.okFocused = ok != nullptr;
                       seen.okText = ok != nullptr ? WindowText(ok) : "";
                       seen.okIsDefault =
                           ok != nullptr && ok->kind == ControlKind::DefaultPushButton;
                       seen.ownerEnabled = owner == nullptr || IsWindowEnabled(owner);
                   },
                   [&] { dismiss(seen.box); }},
                  [] {
                      // Reached when the loop waits a third time, so the dismissal had no effect.
                      // The quit message ends the loop and the test fails instead of hanging.
                      ADD_FAILURE() << "the box is still open";
                      PostQuitMessage(0);
                  });
    EXPECT_TRUE(ShowMessageBoxWindow(text, caption, owner));
    EXPECT_TRUE(script.Finished());
    Message quit{};
    // Takes what is still waiting without dispatching it, so that a leftover quit message cannot
    // end the loop of the next box.
    while (TakeMessage(&quit)) {
    }
    return seen;
}

// The key presses name no window and go to the active one, so they also show that the box has
// become active. The click and the close request are addressed to the box itself.
TEST(MessageBoxWindow, EveryWayOutDismissesIt) {
    struct Way {
        const char* name;
        std::function<void(WindowHandle)> act;
    };
    const Way ways[] = {
        {"Enter", [](WindowHandle) { PressKey(nullptr, SDLK_RETURN); }},
        {"Space", [](WindowHandle) { PressKey(nullptr, SDLK_SPACE); }},
        {"Escape", [](WindowHandle) { PressKey(nullptr, SDLK_ESCAPE); }},
        {"click on OK", [](WindowHandle box) { ClickControl(FocusedControl(box)); }},
        {"close", [](WindowHandle box) { CloseRequest(box); }},
    };
    for (const Way& way : ways) {
        const SeenBox seen = ShowAndDismiss("Error loading module!", "Error", nullptr, way.act);
        EXPECT_TRUE(seen.okFocused) << way.name;
        EXPECT_EQ(seen.okText, "OK") << way.name;
        EXPECT_TRUE(seen.okIsDefault) << way.name << ": OK is the default button";
        // Every round uses the same caption, so a box left behind by one way would be found here.
        EXPECT_EQ(FindTopLevel("Error"), nullptr) << way.name << ": the box is gone afterwards";
    }
}

// The owner is 640 x 480 at (100, 40), so its centre is (420, 280). Whether it is enabled is
// looked at twice: during the wait, through the script, and after the call.
TEST(MessageBoxWindow, SitsCentredOnItsOwnerWhichTakesNoInputMeanwhile) {
    RegisterWindowClass({"BoxOwner", OwnerProc, 0, nullptr, Brush::Black});
    WindowHandle owner =
        CreateTopLevelWindow("BoxOwner", "owner", StyleVisible | StylePopup, 100, 40, 640, 480);
    ASSERT_NE(owner, nullptr);
    const SeenBox seen =
        ShowAndDismiss("Demonstration aborted, darn it...", "User interruption", owner,
                       [](WindowHandle) { PressKey(nullptr, SDLK_RETURN); });
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again afterwards";
    EXPECT_EQ((seen.rect.left + seen.rect.right) / 2, 100 + 320);
    // One pixel of tolerance, since halving an odd sum of edges rounds.
    EXPECT_NEAR((seen.rect.top + seen.rect.bottom) / 2, 40 + 240, 1);
    // The messages that destroying the owner causes are dispatched here, so none is left for the
    // next test.
    DestroyWindow(owner);
    Pump();
}

// Compares a one-word text with one of 40 words. More than 30 pixels of extra height stands for at
// least three further lines of 10 pixels, and the whole window may be at most 400 wide.
TEST(MessageBoxWindow, LongTextMakesATallerBoxOfBoundedWidth) {
    const std::string longText(40, 'w');
    std::string words;
    for (int i = 0; i < 40; ++i) {
        words += "sandglass ";
    }
    const auto dismiss = [](WindowHandle) { PressKey(nullptr, SDLK_RETURN); };
    const SeenBox shortBox = ShowAndDismiss("ok", "Short", nullptr, dismiss);
    const SeenBox wordsBox = ShowAndDismiss(words.c_str(), "Words", nullptr, dismiss);
    const int shortHeight = shortBox.rect.bottom - shortBox.rect.top;
    const int wordsHeight = wordsBox.rect.bottom - wordsBox.rect.top;
    EXPECT_GT(wordsHeight, shortHeight + 3 * 10) << "four or more lines";
    EXPECT_LE(wordsBox.rect.right - wordsBox.rect.left, 400);
}

// Ten units for each character, so the wrapping cases do not depend on a font: a width of 150
// holds 15 characters.
int Chars(const std::string& s) {
    return static_cast<int>(s.size()) * 10;
}

TEST(WrapText, BreaksBetweenWordsAtNewlinesAndInsideOverlongWords) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    // At width 150 "Demonstration aborted," would need 220, so it breaks after the first word, and
    // the space at the break is dropped. At width 50 the overlong word is cut every five
    // characters, and its rest "p" shares a line with "xy", 40 wide. Empty text still gives one
    // line, and a double newline keeps its blank line.
    const Case cases[] = {
        {"", 100, {""}},
        {"Error loading module!", 300, {"Error loading module!"}},
        {"Demonstration aborted, darn it...", 150, {"Demonstration", "aborted, darn", "it..."}},
        {"one\ntwo words", 300, {"one", "two words"}},
        {"abcdefghijklmnop xy", 50, {"abcde", "fghij", "klmno", "p xy"}},
        {"a\n\nb", 100, {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapText(c.text, c.width, Chars), c.lines) << c.text;
    }
}

// A thread that renders on while the process ends: as the sound player does
// when a window is closed during the show.
std::atomic<bool> Spinning{false};
// The thread is a static that is never joined. If the process ended by way of static destructors,
// destroying it while joinable would call std::terminate, and the exit code would be lost.
std::thread& BusyThread() {
    static std::thread thread;
    return thread;
}

[[noreturn]] void EndWithAThreadRunning(int code) {
    BusyThread() = std::thread([] {
        Spinning = true;
        while (true) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Without this wait the process could end before the thread has started, and the test would
    // prove nothing.
    while (!Spinning) {
        std::this_thread::yield();
    }
    std::fputs("ending\n", stdout); // buffered: must still come out
    EndProcess(code);
}

TEST(EndProcessDeathTest, EndsAtOnceWithTheCodeWhileAThreadStillRuns) {
    // This style starts the test program afresh for the child instead of carrying on from a fork,
    // which matters when threads may already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int code : {0, 1}) {
        // The pattern wants an empty error output, so a message from std::terminate fails the
        // test, as does any other exit code.
        EXPECT_EXIT(EndWithAThreadRunning(code), testing::ExitedWithCode(code), "^$");
    }
}

} // namespace
