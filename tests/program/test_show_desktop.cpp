// The show on a desktop, in a real X server: what the window manager learns
// of the windows (names, icons), the window / full-screen toggle, pause and
// volume. Screenshots and logs are kept as test artifacts.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/program/x11_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const ConfigTitle = "'Sandglass' by Brasswick";
const char* const ShowTitle = "Sandglass";
constexpr int ScreenWidth = 1024, ScreenHeight = 768;

std::string Artifact(const std::string& name) {
    fs::create_directories(SANDGLASS_ARTIFACT_DIR);
    return (fs::path(SANDGLASS_ARTIFACT_DIR) / name).string();
}

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A window property as raw items (8-bit: bytes; 32-bit: longs); empty when absent.
template <typename Item>
std::vector<Item> Property(Display* d, Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 22, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        const auto* first = reinterpret_cast<const Item*>(data);
        items.assign(first, first + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

std::string TextProperty(Display* d, Window w, const char* name, Atom type) {
    const std::vector<char> bytes = Property<char>(d, w, name, type);
    return std::string(bytes.begin(), bytes.end());
}

class ShowDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb xdotool)";
        }
        server_.emplace(ScreenWidth, ScreenHeight);
        ASSERT_TRUE(server_->Ok()) << "Xvfb did not start";
    }

    struct Run {
        std::unique_ptr<xtest::Child> program;
        std::string log;
        Window config = 0;
        Window show = 0;
    };

    // Starts the demo with `env` added, presses GO! and waits for the show's
    // window to be mapped and drawing.
    Run StartShow(const std::string& name, std::vector<std::string> env = {}) {
        Run run;
        run.log = Artifact(name + ".log");
        env.push_back("DISPLAY=" + server_->Name());
        if (std::none_of(env.begin(), env.end(), [](const std::string& e) {
                return e.rfind("SDL_AUDIODRIVER=", 0) == 0;
            })) {
            env.push_back("SDL_AUDIODRIVER=dummy");
        }
        run.program = std::make_unique<xtest::Child>(std::vector<std::string>{SANDGLASS_PROGRAM},
                                                     SANDGLASS_DEMO_DIR, env, run.log);
        run.config = server_->FindWindow(ConfigTitle, 20s, run.program->Pid());
        EXPECT_NE(run.config, 0u) << Contents(run.log) << server_->DescribeWindows();
        if (run.config == 0) {
            return run;
        }
        std::this_thread::sleep_for(500ms); // mapped is not yet ready for keys
        server_->Focus(run.config);
        EXPECT_TRUE(server_->Keys({"Return"}));
        run.show = server_->FindWindow(ShowTitle, 15s, run.program->Pid());
        EXPECT_NE(run.show, 0u) << "no window titled " << ShowTitle << "\n"
                                << server_->DescribeWindows();
        const auto end = std::chrono::steady_clock::now() + 15s;
        bool lit = false;
        while (run.show != 0 && !lit && std::chrono::steady_clock::now() < end) {
            int w = 0, h = 0;
            lit = xtest::LitFraction(server_->Screenshot(run.show, &w, &h)) > 0.02;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(lit) << "the show's window stayed black";
        return run;
    }

    // Escape, then the box's Enter: the run ends with 0.
    void Abort(Run& run) {
        server_->Focus(run.show);
        ASSERT_TRUE(server_->Keys({"Escape"}));
        ASSERT_NE(server_->FindWindow("User interruption", 10s, run.program->Pid()), 0u);
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(server_->Keys({"Return"}));
        EXPECT_EQ(run.program->Wait(10s), 0);
    }

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry Where(Window w) {
        Display* d = server_->Connection();
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        Geometry g;
        Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
        g.width = a.width;
        g.height = a.height;
        return g;
    }
    // Waits until the window has the size (the window system takes its time).
    Geometry WaitForSize(Window w, int width, int height) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        Geometry g = Where(w);
        while ((g.width != width || g.height != height) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            g = Where(w);
        }
        return g;
    }
    void Press(Window w, const std::vector<std::string>& keys) {
        server_->Focus(w);
        ASSERT_TRUE(server_->Keys(keys));
    }

    std::optional<xtest::XServer> server_;
};

// The columns of a screenshot (width x height x 3) that hold any lit pixel,
// over several shots: where the picture is.
struct LitColumns {
    int first = -1, last = -1;
};
LitColumns LitColumnsOf(const std::vector<std::vector<unsigned char>>& shots, int width,
                        int height) {
    LitColumns lit;
    for (const auto& rgb : shots) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
                if (p[0] > 16 || p[1] > 16 || p[2] > 16) {
                    lit.first = lit.first < 0 ? x : std::min(lit.first, x);
                    lit.last = std::max(lit.last, x);
                }
            }
        }
    }
    return lit;
}

// Task lists and switchers show both windows by name and with the hourglass
// at every size they ask for.
TEST_F(ShowDesktop, BothWindowsCarryTheNameAndTheIconAtFourSizes) {
    Run run = StartShow("names-and-icons");
    ASSERT_NE(run.show, 0u);
    Display* d = server_->Connection();
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    struct Case {
        const char* what;
        Window window;
        const char* name;
    };
    for (const Case& c : {Case{"configuration window", run.config, ConfigTitle},
                          Case{"show window", run.show, ShowTitle}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextProperty(d, c.window, "WM_NAME", XA_STRING), c.name);
        EXPECT_EQ(TextProperty(d, c.window, "_NET_WM_NAME", utf8), c.name);
        // Instance and class, each ended by a zero byte.
        EXPECT_EQ(TextProperty(d, c.window, "WM_CLASS", XA_STRING),
                  std::string("Sandglass\0Sandglass\0", 20));

        const std::vector<unsigned long> icon =
            Property<unsigned long>(d, c.window, "_NET_WM_ICON", XA_CARDINAL);
        std::set<unsigned long> sizes;
        for (size_t at = 0; at + 2 <= icon.size();) {
            const unsigned long w = icon[at], h = icon[at + 1];
            ASSERT_EQ(w, h);
            ASSERT_LE(at + 2 + w * h, icon.size()) << "a cut icon";
            // Drawn: some opaque pixels, and a clear ground in the corner.
            // (Xlib hands 32-bit items over as sign-extended longs.)
            auto alpha = [&](size_t i) { return (icon[at + 2 + i] >> 24) & 0xFF; };
            size_t opaque = 0;
            for (size_t i = 0; i < w * h; ++i) {
                opaque += alpha(i) == 0xFF ? 1 : 0;
            }
            EXPECT_GT(opaque, w * h / 4) << w << " px";
            EXPECT_EQ(alpha(0), 0u) << w << " px: the corner is not clear";
            sizes.insert(w);
            at += 2 + w * h;
        }
        EXPECT_EQ(sizes, (std::set<unsigned long>{16, 32, 48, 64}));
    }
    Abort(run);
}

// Alt+Enter and F11 switch at once, both ways: the window opens at twice
// 320 x 240, the full screen takes the whole screen again; a window of another
// shape keeps the picture at 4:3 in its middle, black on both sides.
TEST_F(ShowDesktop, AltEnterAndF11SwitchBetweenTheFullScreenAndAWindow) {
    Run run = StartShow("toggle");
    ASSERT_NE(run.show, 0u);
    Geometry g = Where(run.show);
    EXPECT_EQ(g.width, ScreenWidth);
    EXPECT_EQ(g.height, ScreenHeight);

    Press(run.show, {"F11"});
    g = WaitForSize(run.show, 640, 480);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(g.x, (ScreenWidth - 640) / 2) << "centred";
    EXPECT_EQ(g.y, (ScreenHeight - 480) / 2);

    // A wide window: the 4:3 picture (533 x 400) in the middle, black beside it.
    Display* d = server_->Connection();
    XResizeWindow(d, run.show, 800, 400);
    XSync(d, False);
    g = WaitForSize(run.show, 800, 400);
    ASSERT_EQ(g.width, 800);
    std::this_thread::sleep_for(300ms); // the screen draws the new size
    std::vector<std::vector<unsigned char>> shots;
    for (int i = 0; i < 10; ++i) {
        int w = 0, h = 0;
        shots.push_back(server_->Screenshot(run.show, &w, &h));
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, 400);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(server_->SavePng(shots.back(), 800, 400, Artifact("toggle-wide-window.png")));
    const LitColumns lit = LitColumnsOf(shots, 800, 400);
    const int left = (800 - 533) / 2;
    EXPECT_GE(lit.first, left) << "the picture spills left of its 4:3 area";
    EXPECT_LE(lit.last, left + 533) << "the picture spills right of its 4:3 area";
    EXPECT_LT(lit.first, left + 100) << "the picture does not fill its area";
    EXPECT_GT(lit.last, left + 433) << "the picture does not fill its area";

    Press(run.show, {"alt+Return"});
    g = WaitForSize(run.show, ScreenWidth, ScreenHeight);
    EXPECT_EQ(g.width, ScreenWidth);
    EXPECT_EQ(g.height, ScreenHeight);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    Press(run.show, {"alt+Return"});
    EXPECT_EQ(WaitForSize(run.show, 640, 480).width, 640) << "Alt+Enter to the window too";
    // The configuration window after GO! takes the show's keys as well.
    Press(run.config, {"F11"});
    EXPECT_EQ(WaitForSize(run.show, ScreenWidth, ScreenHeight).width, ScreenWidth);
    Abort(run);
}

TEST_F(ShowDesktop, WindowedInTheEnvironmentStartsTheShowInAWindow) {
    Run run = StartShow("windowed-start", {"SANDGLASS_WINDOWED=1"});
    ASSERT_NE(run.show, 0u);
    const Geometry g = WaitForSize(run.show, 640, 480);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    Press(run.show, {"F11"});
    EXPECT_EQ(WaitForSize(run.show, ScreenWidth, ScreenHeight).width, ScreenWidth);
    Abort(run);
}

// What the audio device was handed: SDL's disk driver writes it to a file
// in real time (16-bit stereo).
class DeviceFile {
public:
    explicit DeviceFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    size_t Samples() const {
        std::error_code error;
        const auto bytes = fs::file_size(path_, error);
        return error ? 0 : size_t(bytes) / 2;
    }
    // The loudest sample written after sample `from`.
    int LoudestSince(size_t from) const {
        const std::string bytes = Contents(path_);
        int loudest = 0;
        for (size_t i = from * 2; i + 1 < bytes.size(); i += 2) {
            int16_t v = 0;
            std::memcpy(&v, bytes.data() + i, 2);
            loudest = std::max(loudest, std::abs(int(v)));
        }
        return loudest;
    }

private:
    std::string path_;
};

// P holds the picture and silences the device; P again goes on. Minus and
// plus step the volume of what the device is handed, with a bar on screen.
TEST_F(ShowDesktop, PauseHoldsTheShowAndVolumeScalesTheDevice) {
    const DeviceFile device(Artifact("pause-and-volume.raw"));
    fs::remove(device.Path());
    Run run = StartShow("pause-and-volume",
                        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + device.Path()});
    ASSERT_NE(run.show, 0u);
    const auto heardFor = [&](std::chrono::milliseconds settle, std::chrono::milliseconds span) {
        std::this_thread::sleep_for(settle); // what the device held before
        const size_t from = device.Samples();
        std::this_thread::sleep_for(span);
        EXPECT_GT(device.Samples(), from + 1000) << "the device is not being fed";
        return device.LoudestSince(from);
    };
    std::this_thread::sleep_for(3s); // into the music
    const int full = heardFor(0ms, 1500ms);
    EXPECT_GT(full, 1000) << "the music is not heard";

    // Paused: the picture stands and the device gets silence.
    Press(run.show, {"p"});
    std::this_thread::sleep_for(300ms);
    int w = 0, h = 0;
    const auto still = server_->Screenshot(run.show, &w, &h);
    EXPECT_EQ(heardFor(200ms, 600ms), 0) << "sound while paused";
    EXPECT_EQ(server_->Screenshot(run.show, &w, &h), still) << "the picture moved while paused";
    Press(run.show, {"p"});
    EXPECT_GT(heardFor(200ms, 800ms), 0) << "the music did not go on";
    bool moved = false; // some stretches of the show stand still for a while
    for (int i = 0; i < 40 && !moved; ++i) {
        moved = server_->Screenshot(run.show, &w, &h) != still;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(moved) << "the show did not go on";

    // Ten steps down: silence, and the bar on screen; five up: half at most.
    for (int i = 0; i < 10; ++i) {
        Press(run.show, {"minus"});
    }
    std::vector<unsigned char> bar = server_->Screenshot(run.show, &w, &h);
    EXPECT_TRUE(server_->SavePng(bar, w, h, Artifact("volume-bar.png")));
    EXPECT_EQ(heardFor(300ms, 800ms), 0) << "sound at volume 0";
    for (int i = 0; i < 5; ++i) {
        Press(run.show, {"KP_Add"});
    }
    bar = server_->Screenshot(run.show, &w, &h);
    size_t brass = 0;
    for (size_t i = 0; i + 2 < bar.size(); i += 3) {
        brass += bar[i] == 240 && bar[i + 1] == 196 && bar[i + 2] == 64 ? 1 : 0;
    }
    EXPECT_GT(brass, 20u) << "no level bar on screen";
    const int half = heardFor(300ms, 1500ms);
    EXPECT_GT(half, 0);
    EXPECT_LE(half, 32767 / 2) << "louder than half volume allows";
    std::this_thread::sleep_for(1500ms);
    brass = 0;
    bar = server_->Screenshot(run.show, &w, &h);
    for (size_t i = 0; i + 2 < bar.size(); i += 3) {
        brass += bar[i] == 240 && bar[i + 1] == 196 && bar[i + 2] == 64 ? 1 : 0;
    }
    EXPECT_LT(brass, 20u) << "the bar is still there after a second";
    Abort(run);
}

// The configuration window shows the focus on the mode list from the start,
// and after GO! its controls look disabled, as they are.
TEST_F(ShowDesktop, TheConfigurationWindowShowsItsFocusAndGreysItsControlsAfterGo) {
    // The show in a small window out of the way, so that the configuration window is seen.
    Run run = StartShow("config-focus-and-grey", {"SANDGLASS_WINDOWED=1"});
    ASSERT_NE(run.show, 0u);
    Display* d = server_->Connection();
    XMoveResizeWindow(d, run.show, ScreenWidth - 120, ScreenHeight - 90, 120, 90);
    XSync(d, False);
    std::this_thread::sleep_for(500ms);
    // Dark text inside the Audio Config button (client 6,43 270 x 28), bevels left out.
    const auto blackText = [&](const char* png) {
        int w = 0, h = 0;
        const std::vector<unsigned char> rgb = server_->Screenshot(run.config, &w, &h);
        EXPECT_TRUE(server_->SavePng(rgb, w, h, Artifact(png)));
        size_t black = 0;
        for (int y = 43 + 5; y < 43 + 28 - 5; ++y) {
            for (int x = 6 + 5; x < 6 + 270 - 5; ++x) {
                const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
                black += p[0] < 64 && p[1] < 64 && p[2] < 64 ? 1 : 0;
            }
        }
        return black;
    };
    EXPECT_LT(blackText("config-after-go.png"), 5u) << "the button's text is not greyed";
    Abort(run);

    // Before GO!: the focus is drawn on the mode list's field (client 6,14), and the text black.
    auto program = std::make_unique<xtest::Child>(
        std::vector<std::string>{SANDGLASS_PROGRAM}, SANDGLASS_DEMO_DIR,
        std::vector<std::string>{"DISPLAY=" + server_->Name(), "SDL_AUDIODRIVER=dummy"},
        Artifact("config-focus.log"));
    run.config = server_->FindWindow(ConfigTitle, 20s, program->Pid());
    ASSERT_NE(run.config, 0u);
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(blackText("config-at-start.png"), 50u);
    int w = 0, h = 0;
    const std::vector<unsigned char> rgb = server_->Screenshot(run.config, &w, &h);
    size_t selection = 0;
    for (int y = 14; y < 14 + 21; ++y) {
        for (int x = 6; x < 6 + 160; ++x) {
            const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
            selection += p[0] == 0 && p[1] == 0 && p[2] == 128 ? 1 : 0;
        }
    }
    EXPECT_GT(selection, 500u) << "the mode list does not show the focus";
    server_->RequestClose(run.config);
    EXPECT_EQ(program->Wait(5s), 0);
}

// The monitor: SANDGLASS_DISPLAY names one by SDL's number; one it does not
// know is said once on standard error and the show opens where it would.
// (Two monitors need RandR outputs of their own, which Xvfb does not make,
// and SDL 2.26 reads no Xinerama screens: one monitor here.)
TEST_F(ShowDesktop, SandglassDisplayNamesTheMonitorOrIsSaidToNameNone) {
    struct Case {
        const char* value;
        const char* said; // on standard error
    };
    const Case cases[] = {
        {"0", ""},
        {"3", "display: SANDGLASS_DISPLAY='3' names no monitor (there is 1, from 0); the show "
              "opens on the configuration window's\n"},
        {"second", "display: SANDGLASS_DISPLAY='second' names no monitor (there is 1, from 0); "
                   "the show opens on the configuration window's\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Run run = StartShow(std::string("display-") + c.value,
                            {std::string("SANDGLASS_DISPLAY=") + c.value});
        ASSERT_NE(run.show, 0u);
        const Geometry g = WaitForSize(run.show, ScreenWidth, ScreenHeight);
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.width, ScreenWidth);
        Abort(run);
        EXPECT_EQ(Contents(run.log), c.said);
    }
}

} // namespace
