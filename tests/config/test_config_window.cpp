// The configuration window under SDL's dummy video driver, driven by injected
// mouse clicks and keys: the mode list per frame format, the pre-selection,
// the choice read back into Settings, "Use MMX", closing, a failed driver, and
// a rendering of the window into memory.
#include <SDL.h>
#include <SDL_image.h>

#include "config_fixture.h"
#include "framework/run_system.h"
#include "platform/windowing_native.h"
#include "resources/resources.h"

using namespace platform;
using namespace testinput;

namespace {

using Texts = std::vector<std::string>;

// The texts are compared in order, so a row fixes the sorting of the list as well as its contents.
struct ListCase {
    uint8_t frameFormat;
    Texts expected;
};

// Formats 0 and 2 take 16 bits only, 1 and 3 take all three depths. Only 0 and 1 offer the modes
// 320 wide and the interlaced entries, which exist just for the modes 640 wide. Format 1 therefore
// shows all 15 modes and 6 interlaced doubles, 21 entries.
const ListCase ListCases[] = {
    {0,
     {"320x200x16", "320x240x16", "512x384x16", "640x400x16", "640x400x16 interlaced", "640x480x16",
      "640x480x16 interlaced"}},
    {1,
     {"320x200x16",
      "320x200x24",
      "320x200x32",
      "320x240x16",
      "320x240x24",
      "320x240x32",
      "512x384x16",
      "512x384x24",
      "512x384x32",
      "640x400x16",
      "640x400x16 interlaced",
      "640x400x24",
      "640x400x24 interlaced",
      "640x400x32",
      "640x400x32 interlaced",
      "640x480x16",
      "640x480x16 interlaced",
      "640x480x24",
      "640x480x24 interlaced",
      "640x480x32",
      "640x480x32 interlaced"}},
    {2, {"512x384x16", "640x400x16", "640x480x16"}},
    {3,
     {"512x384x16", "512x384x24", "512x384x32", "640x400x16", "640x400x24", "640x400x32",
      "640x480x16", "640x480x24", "640x480x32"}},
};

TEST_F(ConfigWindowTest, ModeListPerFrameFormatFromAllFifteenModes) {
    for (const ListCase& c : ListCases) {
        Open(c.frameFormat);
        EXPECT_EQ(Entries(), c.expected) << "frame format " << int(c.frameFormat);
        // Each format needs a window of its own, so the old one and its globals go before the next
        // Open.
        TearDown();
    }
}

TEST_F(ConfigWindowTest, ModeReportedTwiceIsListedTwiceAndOthersAreNotOffered) {
    // Format 0 must drop three of these six: 800x600, the 8-bit mode and the 32-bit one.
    const SurfaceDescription modes[] = {
        DescribeTableMode(640, 480, 16), DescribeTableMode(320, 240, 16),
        DescribeTableMode(320, 240, 16), DescribeTableMode(800, 600, 16),
        DescribeTableMode(320, 200, 8),  DescribeTableMode(320, 240, 32),
    };
    SetReportedDisplayModes(modes, 6);
    Open(0);
    // 640x480 is reported first but listed last, so the list does not simply follow the order of
    // the report.
    EXPECT_EQ(Entries(),
              (Texts{"320x240x16", "320x240x16", "640x480x16", "640x480x16 interlaced"}));
    // The search starts after entry 0, so the second of the equal pair is chosen.
    EXPECT_EQ(ComboSelectedIndex(ModeList), 1);
}

// A descriptor's mode and interlace flag, with the entry that must be selected when the window
// opens.
struct PreselectCase {
    uint8_t displayMode;
    int interlaced;
    const char* expected;
};

TEST_F(ConfigWindowTest, DescriptorModeIsPreSelectedByItsText) {
    // The 16-bit modes lie three apart, at 2, 5, 8, 11 and 14, with the deeper ones between them:
    // 5 is 320x240x16 and 6 the same size in 24 bits. A mode whose text is not in the list leaves
    // the first entry selected.
    const PreselectCase cases[] = {
        {5, 0, "320x240x16"}, // the demo's own descriptor
        {14, 1, "640x480x16 interlaced"},
        {14, 0, "640x480x16"},
        {2, 0, "320x200x16"}, // entry 0 itself, found on the wrap-around
        {8, 1, "512x384x16"}, // no interlaced text below index 11
        {1, 0, "320x200x16"}, // outside 2..16: the first entry stays
        {17, 0, "320x200x16"},
        {6, 0, "320x200x16"}, // 24 bits are not offered for format 0
    };
    for (const PreselectCase& c : cases) {
        Open(0, c.displayMode, c.interlaced);
        EXPECT_EQ(Selected(), c.expected) << int(c.displayMode) << "/" << c.interlaced;
        TearDown();
    }
}

TEST_F(ConfigWindowTest, NoAcceptableModeLeavesTheListEmptyAndTheDescriptorsMode) {
    const SurfaceDescription modes[] = {DescribeTableMode(320, 240, 32)};
    SetReportedDisplayModes(modes, 1);
    // Mode 14 and the interlaced flag differ from the defaults of Open, so the checks at the end
    // show that the descriptor's own values were kept.
    Open(0, 14, 1);
    EXPECT_EQ(ComboCount(ModeList), 0);
    EXPECT_EQ(ComboSelectedIndex(ModeList), -1);
    // Pressed before the wait begins, because WaitForGo does not return until GO! has been given.
    // Enter has to work with an empty list too.
    PressKey(ConfigWindow, SDLK_RETURN);
    WaitForGo();
    StoreChosenMode();
    EXPECT_EQ(Settings.displayMode, 14);
    EXPECT_EQ(Settings.interlaced, 1);
}

// The flag the descriptor starts with matters as well as the text chosen, because only an
// interlaced text sets it.
struct ChoiceCase {
    const char* text;
    int descriptorInterlaced;
    int expectedMode;
    int expectedInterlaced;
};

TEST_F(ConfigWindowTest, ChoosingAnEntryWithTheMouseStoresItsModeAfterGo) {
    const ChoiceCase cases[] = {
        {"640x480x16 interlaced", 0, 14, 1},
        {"640x480x16", 0, 14, 0},
        {"640x480x16", 1, 14, 1}, // a plain text leaves the descriptor's flag alone
        {"320x200x16", 0, 2, 0},
    };
    for (const ChoiceCase& c : cases) {
        Open(0, 5, c.descriptorInterlaced);
        // The script is set up before WaitForGo, which then runs its steps. Opening the list and
        // clicking the entry are separate steps, so the entry's rectangle is worked out only once
        // the list is down. The steps hold c by reference, which is fine because the wait ends
        // within this turn of the loop.
        Script script({[] { ClickControl(ModeList); },
                       [&] { ClickRect(ConfigWindow, ComboEntryRect(ModeList, IndexOf(c.text))); },
                       [] { ClickControl(GoButton); }},
                      GiveUp);
        WaitForGo();
        // Settings takes over the selection here, after the wait, while the window and its list
        // still exist.
        StoreChosenMode();
        EXPECT_EQ(Selected(), c.text);
        EXPECT_EQ(Settings.displayMode, c.expectedMode) << c.text;
        EXPECT_EQ(Settings.interlaced, c.expectedInterlaced) << c.text;
        TearDown();
    }
}

TEST_F(ConfigWindowTest, KeyboardAloneChoosesAndStarts) {
    Open(0);
    EXPECT_EQ(FocusedControl(ConfigWindow), ModeList) << "the keyboard starts on the mode list";
    // Three entries down from "320x240x16", Enter for GO!.
    Script script({[] {
                       PressKey(ConfigWindow, SDLK_DOWN);
                       PressKey(ConfigWindow, SDLK_DOWN);
                       PressKey(ConfigWindow, SDLK_DOWN);
                   },
                   [] { PressKey(ConfigWindow, SDLK_RETURN); }},
                  GiveUp);
    WaitForGo();
    StoreChosenMode();
    // Down from 320x240x16 come 512x384x16, 640x400x16 and then 640x400x16 interlaced, which is
    // mode 11 with the flag set.
    EXPECT_EQ(Settings.displayMode, 11);
    EXPECT_EQ(Settings.interlaced, 1);
}

// Tab visits what can take the keyboard and shows where it is: the mode list,
// the two buttons, GO! and the log (whose arrows scroll it), then round again.
TEST_F(ConfigWindowTest, TheTabCycleVisitsEveryControlThatShowsTheFocus) {
    Open(0);
    std::vector<WindowHandle> visited;
    // The focus is noted before each Tab, so the first entry is where the keyboard starts. Six
    // readings cover the five controls and the return to the first.
    for (int i = 0; i < 6; ++i) {
        visited.push_back(FocusedControl(ConfigWindow));
        PressKey(ConfigWindow, SDLK_TAB);
        Pump();
    }
    std::vector<WindowHandle> expected{ModeList, MmxButton, AudioButton,
                                       GoButton, LogList,   ModeList};
    // Without MMX its button is disabled and Tab passes over it. The cycle is then four controls
    // long, and six readings reach the second control again.
    if (MmxPresent == 0) {
        expected = {ModeList, AudioButton, GoButton, LogList, ModeList, AudioButton};
    }
    EXPECT_EQ(visited, expected);
}

// The GO! click sits in the step after the quit message. If that message ended the wait, the
// second step would not run and quitSeen would stay false.
TEST_F(ConfigWindowTest, QuitMessageDoesNotEndTheWaitForGo) {
    Open(0);
    bool quitSeen = false;
    Script script({[] { PostQuitMessage(0); },
                   [&] {
                       quitSeen = true;
                       ClickControl(GoButton);
                   }},
                  GiveUp);
    WaitForGo();
    EXPECT_TRUE(quitSeen);
    // GoPressed alone would not prove much, since GiveUp sets it as well.
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(GoPressed, 1);
}

// After GO! the window is the log: its controls take no input (the setup
// dialog no longer opens over the show), and Escape there aborts the show.
TEST_F(ConfigWindowTest, AfterGoTheControlsTakeNoInputAndEscapeAborts) {
    Open(0);
    PressKey(ConfigWindow, SDLK_ESCAPE);
    Pump();
    EXPECT_EQ(EscapePressed, 0) << "before GO! Escape does nothing";
    Script script({[] { ClickControl(GoButton); }}, GiveUp);
    WaitForGo();
    // A modal loop that starts now would find no steps left: end it, and fail.
    Script none({}, [] {
        ADD_FAILURE() << "a modal loop ran after GO!";
        PostQuitMessage(0);
    });
    // Noted before the clicks and the arrow key, so that the comparison does not depend on which
    // entry was pre-selected.
    const int selected = ComboSelectedIndex(ModeList);
    ClickControl(AudioButton);
    ClickControl(MmxButton);
    PressKey(ConfigWindow, SDLK_DOWN);
    Pump();
    EXPECT_EQ(ComboSelectedIndex(ModeList), selected);
    EXPECT_FALSE(IsChecked(MmxButton));
    // The log is left out on purpose: it is the part of the window that stays in use during the
    // show.
    for (WindowHandle control : {ModeList, MmxButton, AudioButton, GoButton}) {
        EXPECT_FALSE(IsWindowEnabled(control)) << "drawn enabled after GO!";
    }
    PressKey(ConfigWindow, SDLK_ESCAPE);
    Pump();
    EXPECT_EQ(EscapePressed, 1);
    EscapePressed = 0;
}

TEST_F(ConfigWindowTest, UseMmxFollowsTheButtonOnlyWhenTheProcessorHasMmx) {
    // With MMX present the button toggles, so one click gives 1 and two give 0. Without it the
    // button is disabled, and any number of clicks leaves 0.
    struct Case {
        int present;
        int clicks;
        int expected;
    } cases[] = {{0, 1, 0}, {0, 2, 0}, {1, 1, 1}, {1, 2, 0}};
    for (const Case& c : cases) {
        // Set again for each case and before Open: TearDown resets the globals, and the button's
        // enabled state is checked as soon as the window is open.
        MmxPresent = c.present;
        Open(0);
        EXPECT_EQ(IsWindowEnabled(MmxButton), c.present == 1);
        for (int i = 0; i < c.clicks; ++i) {
            ClickControl(MmxButton);
        }
        Pump();
        EXPECT_EQ(UseMmx, c.expected) << c.present << " " << c.clicks;
        TearDown();
    }
}

TEST_F(ConfigWindowTest, ControlsHaveTheirTextsGeometryAndPlace) {
    MmxPresent = 1;
    Open(0);
    Rect r{};
    GetWindowRect(ConfigWindow, &r);
    EXPECT_EQ(r.left, GetScreenMetric(ScreenMetric::Width) / 2 - 300);
    // The offset is half of 300, not half of the full height of 314, so the window sits 7 pixels
    // below the exact middle of the screen.
    EXPECT_EQ(r.top, GetScreenMetric(ScreenMetric::Height) / 2 - 150);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 314);
    EXPECT_STREQ(WindowText(ConfigWindow), "'Sandglass' by Brasswick");
    Rect client{};
    GetClientRect(ConfigWindow, &client);
    // GO! and the log are placed from the client area's right and bottom edges, the other controls
    // at fixed positions.
    const int w = client.right, h = client.bottom;
    struct Expect {
        WindowHandle control;
        const char* text;
        Rect rect;
    } expected[] = {
        {GroupFrame, "", {2, 0, 280, 76}},
        {ModeList, "", {6, 14, 186, 264}},
        {MmxButton, "Use MMX", {188, 14, 276, 38}},
        {AudioButton, "Audio Config", {6, 43, 276, 71}},
        {BitmapView, "DemoBitmap", {282, 8, 482, 76}},
        {GoButton, "GO!", {488, 8, w - 2, 76}},
        {LogList, "", {2, 80, w - 2, h - 2}},
    };
    for (const Expect& e : expected) {
        // For a control the rectangle is expected in the window's client coordinates, unlike the
        // window's own, which was checked against the screen. The mode list's reaches down to 264,
        // far past the group frame's end at 76.
        GetWindowRect(e.control, &r);
        EXPECT_STREQ(WindowText(e.control), e.text);
        EXPECT_EQ(r.left, e.rect.left) << e.text;
        EXPECT_EQ(r.top, e.rect.top) << e.text;
        EXPECT_EQ(r.right, e.rect.right) << e.text;
        EXPECT_EQ(r.bottom, e.rect.bottom) << e.text;
        EXPECT_TRUE(IsWindowVisible(e.control)) << e.text;
    }
}

// --- Ways out ------------------------------------------------------------------------

TEST(ConfigWindowDeathTest, ClosingBeforeGoEndsTheProcessWithZeroAndNoMessage) {
    // In this style the child process runs the test program afresh, up to this statement, instead
    // of going on from a fork of a process that may have threads. The pattern is matched against
    // the child's error output, so "^$" demands that nothing was printed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Script script({[] { CloseRequest(ConfigWindow); }}, [] {});
            RunSystem(TestDescriptor(0, 5, 0), nullptr);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST(ConfigWindowDeathTest, DriverThatCannotBeCreatedGivesItsMessageAndOne) {
    // The block below runs in a child process, so the forced failure set there does not carry over
    // to later tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetDisplayDriverCreationFails(true);
            RunSystem(TestDescriptor(0, 5, 0), nullptr);
        },
        ::testing::ExitedWithCode(1), "^Error: DirectDraw Error!\n$");
    EXPECT_EQ(ConfigWindow, nullptr); // the failure comes before the window
}

// --- The picture ---------------------------------------------------------------------

Uint32 PixelAt(SDL_Surface* s, int x, int y) {
    // The pitch is in bytes and may be wider than the row, so it is divided by the 4 bytes of a
    // pixel. This holds for 32-bit surfaces only.
    return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
}

// Maps the colour through the surface's own format, so that it can be compared directly with a
// value from PixelAt.
Uint32 Rgb(SDL_Surface* s, Uint8 r, Uint8 g, Uint8 b) {
    return SDL_MapRGB(s->format, r, g, b);
}

// Pixels of a rectangle's outline that are not the window's grey.
int DrawnOutline(SDL_Surface* s, const Rect& r) {
    // Only the top and bottom rows are looked at, so the result is at most twice the width. Right
    // and bottom lie just outside the rectangle, hence the - 1.
    const Uint32 face = Rgb(s, 192, 192, 192);
    int drawn = 0;
    for (int x = r.left; x < r.right; ++x) {
        drawn += PixelAt(s, x, r.top) != face;
        drawn += PixelAt(s, x, r.bottom - 1) != face;
    }
    return drawn;
}

// The caller owns the surface and must free it. A picture that cannot be saved fails the test but
// still returns the surface, so the pixel checks go on.
SDL_Surface* Render(WindowHandle window, const char* png) {
    SDL_Surface* surface = RenderToSurface(window);
    EXPECT_EQ(IMG_SavePNG(surface, png), 0) << IMG_GetError();
    return surface;
}

TEST_F(ConfigWindowTest, RenderingShowsEveryControlAndTheBitmap) {
    MmxPresent = 1;
    Open(0);
    SDL_Surface* s = Render(ConfigWindow, "config_window.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PixelAt(s, 1, 78), Rgb(s, 192, 192, 192)); // the background between the frames
    for (WindowHandle control : {ModeList, MmxButton, AudioButton, GoButton, LogList}) {
        const Rect r = ControlRect(control);
        // One row can give at most the width, so a larger count needs drawn pixels in both the top
        // and the bottom row.
        EXPECT_GT(DrawnOutline(s, r), (r.right - r.left)) << WindowText(control);
    }
    const Rect go = ControlRect(GoButton);
    EXPECT_EQ(PixelAt(s, go.left, go.top), Rgb(s, 0, 0, 0)); // the default button's frame
    const Rect log = ControlRect(LogList);
    EXPECT_EQ(PixelAt(s, log.left + 40, log.bottom - 4), Rgb(s, 255, 255, 255));
    EXPECT_EQ(PixelAt(s, 2, 38), Rgb(s, 128, 128, 128)); // the etched group frame

    // The bitmap keeps its pixels: compare with the embedded picture itself.
    const resources::Embedded bmp = resources::FindResource("DemoBitmap");
    // The final 1 makes SDL close the memory stream, also when loading fails.
    SDL_Surface* picture = SDL_LoadBMP_RW(SDL_RWFromConstMem(bmp.data, int(bmp.size)), 1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, 200);
    EXPECT_EQ(picture->h, 64);
    EXPECT_EQ(picture->format->BitsPerPixel, 8);
    // The picture has one byte a pixel, which PixelAt cannot read, so it is converted to 32 bits
    // before the comparison.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_ARGB8888, 0);
    // The control is 68 pixels high from y = 8 and the picture 64, which leaves 2 above and below:
    // its first row lies at y = 10. Its width of 200 fills the control from x = 282 to 482.
    for (const SDL_Point p : {SDL_Point{10, 5}, SDL_Point{100, 32}, SDL_Point{190, 60}}) {
        EXPECT_EQ(PixelAt(s, 282 + p.x, 10 + p.y), PixelAt(argb, p.x, p.y)) << p.x;
    }
    SDL_FreeSurface(argb);
    SDL_FreeSurface(picture);
    SDL_FreeSurface(s);

    // The open drop-down list lies over the window, the selection in navy.
    ClickControl(ModeList);
    Pump();
    // A rendering is a snapshot, so the opened list needs a new one; the earlier surface has been
    // freed by now.
    s = Render(ConfigWindow, "config_window_open.png");
    const Rect chosen = ComboEntryRect(ModeList, ComboSelectedIndex(ModeList));
    EXPECT_EQ(PixelAt(s, chosen.right - 3, chosen.top + 1), Rgb(s, 0, 0, 128));
    // The last of format 0's seven entries. The window opened with mode 5, which selects entry 1,
    // so this one must have the plain white background. Both entries are sampled near their right
    // edge, away from the text.
    const Rect other = ComboEntryRect(ModeList, 6);
    EXPECT_EQ(PixelAt(s, other.right - 3, other.top + 1), Rgb(s, 255, 255, 255));
    SDL_FreeSurface(s);
}

} // namespace
