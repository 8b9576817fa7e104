// The program as a viewer meets it, in a real X server: the configuration
// window, the keyboard, the full-screen show, Escape and its box, closing, and
// the start without data. Screenshots are kept as test artifacts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/x11_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const Title = "'Sandglass' by Brasswick";
constexpr int ScreenWidth = 1024, ScreenHeight = 768;

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb xdotool)";
        }
        server_.emplace(ScreenWidth, ScreenHeight);
        ASSERT_TRUE(server_->Ok()) << "Xvfb did not start";
        fs::create_directories(SANDGLASS_ARTIFACT_DIR);
    }

    // The program on this server, with SDL's dummy audio device, or with an
    // audio driver that does not exist (then no device opens: the show runs on
    // the no-sound output).
    std::unique_ptr<xtest::Child> Start(const std::string& dir, const std::string& log,
                                        bool soundDevice = true) {
        return std::make_unique<xtest::Child>(
            std::vector<std::string>{SANDGLASS_PROGRAM}, dir,
            std::vector<std::string>{"DISPLAY=" + server_->Name(),
                                     soundDevice ? "SDL_AUDIODRIVER=dummy"
                                                 : "SDL_AUDIODRIVER=no-such-driver"},
            Artifact(log));
    }

    static std::string Contents(const std::string& log) {
        std::ifstream in(Artifact(log));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A started program and the windows found of it.
    struct Run {
        std::unique_ptr<xtest::Child> program;
        Window config = 0;
        Window show = 0;
    };
    // Starts the program in `dir` and presses GO! with Enter. Its windows are
    // told apart by process: a test that runs the program again on the same
    // server may still find windows of the last run, which the server drops
    // only after it has worked through everything that run sent (a close sent
    // to such a window never reaches the new run).
    Run StartAndGo(const std::string& dir, const std::string& log, bool soundDevice = true) {
        Run run;
        run.program = Start(dir, log, soundDevice);
        run.config = server_->FindWindow(Title, 20s, run.program->Pid());
        EXPECT_NE(run.config, 0u) << "no window titled " << Title << "; the program is "
                                  << (run.program->Running() ? "running" : "gone")
                                  << "; its output: '" << Contents(log) << "'; the windows:\n"
                                  << server_->DescribeWindows();
        if (run.config != 0) {
            std::this_thread::sleep_for(500ms); // mapped is not yet ready for keys
            server_->Focus(run.config);
            EXPECT_TRUE(server_->Keys({"Return"}));
        }
        return run;
    }

    // Starts the program with the demo's data, presses GO! and waits until the show draws.
    Run StartShow(const std::string& log, bool soundDevice = true) {
        Run run = StartAndGo(SANDGLASS_DEMO_DIR, log, soundDevice);
        if (run.config == 0) {
            return run;
        }
        run.show = FullScreenWindow(15s, run.program->Pid());
        EXPECT_NE(run.show, 0u) << "no full-screen window";
        const auto end = std::chrono::steady_clock::now() + 15s;
        bool lit = false;
        while (run.show != 0 && !lit && std::chrono::steady_clock::now() < end) {
            int w = 0, h = 0;
            lit = xtest::LitFraction(server_->Screenshot(run.show, &w, &h)) > 0.02;
            std::this_thread::sleep_for(100ms);
        }
        if (!lit) {
            ShootScreen(run.show, "black-show-" + log + ".png");
        }
        EXPECT_TRUE(lit) << "the full-screen window stayed black for 15 s; the windows:\n"
                         << server_->DescribeWindows();
        return run;
    }

    static std::string Artifact(const std::string& name) {
        return (fs::path(SANDGLASS_ARTIFACT_DIR) / name).string();
    }

    void Shot(Window window, const std::string& name, std::vector<unsigned char>* rgb = nullptr) {
        int w = 0, h = 0;
        auto pixels = server_->Screenshot(window, &w, &h);
        ASSERT_FALSE(pixels.empty()) << name;
        EXPECT_TRUE(server_->SavePng(pixels, w, h, Artifact(name)));
        if (rgb) {
            *rgb = std::move(pixels);
        }
    }

    // The full-screen window: the one viewable top-level window as large as the
    // screen (of the process `owner` when given).
    Window FullScreenWindow(std::chrono::milliseconds timeout, int owner = 0) {
        Display* d = server_->Connection();
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                    a.width == ScreenWidth && a.height == ScreenHeight &&
                    (owner == 0 || server_->WindowPid(children[i]) == owner)) {
                    found = children[i];
                }
            }
            if (children) {
                XFree(children);
            }
            if (found) {
                return found;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return 0;
    }

    // The whole screen (kept as an artifact) and where `window` lies on it.
    struct ScreenShot {
        std::vector<unsigned char> rgb;
        int width = 0, height = 0;
        int x = 0, y = 0, windowWidth = 0, windowHeight = 0; // of the window
        bool Is(int px, int py, unsigned char r, unsigned char g, unsigned char b) const {
            const unsigned char* p = &rgb[(size_t(py) * width + px) * 3];
            return p[0] == r && p[1] == g && p[2] == b;
        }
    };
    ScreenShot ShootScreen(Window window, const std::string& png) {
        Display* d = server_->Connection();
        ScreenShot shot;
        Window child = 0;
        XWindowAttributes a{};
        XGetWindowAttributes(d, window, &a);
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &shot.x, &shot.y, &child);
        shot.windowWidth = a.width;
        shot.windowHeight = a.height;
        shot.rgb = server_->Screenshot(DefaultRootWindow(d), &shot.width, &shot.height);
        EXPECT_FALSE(shot.rgb.empty());
        EXPECT_TRUE(server_->SavePng(shot.rgb, shot.width, shot.height, Artifact(png)));
        return shot;
    }

    std::optional<xtest::XServer> server_;
};

TEST_F(RealWindow, KeyboardChoiceShowAndEscapeExitZero) {
    auto program = Start(SANDGLASS_DEMO_DIR, "escape-run.log");
    const Window config = server_->FindWindow(Title, 20s);
    ASSERT_NE(config, 0u) << "no window titled " << Title;
    std::this_thread::sleep_for(500ms); // let it paint
    std::vector<unsigned char> pixels;
    Shot(config, "config-window.png", &pixels);
    // Drawn controls: grey faces, bevels, text and the bitmap give many colours.
    EXPECT_GT(xtest::DistinctColours(pixels), 20u);
    EXPECT_GT(xtest::LitFraction(pixels), 0.5);

    // The list opens at "320x240x16"; four entries down is "640x480x16"
    // (after 512x384x16 and the two 640x400 entries). Enter presses GO!.
    server_->Focus(config);
    ASSERT_TRUE(server_->Keys({"Down", "Down", "Down", "Down"}));
    Shot(config, "config-window-640x480.png");
    ASSERT_TRUE(server_->Keys({"Return"}));

    const Window show = FullScreenWindow(15s);
    ASSERT_NE(show, 0u) << "no full-screen window";
    bool lit = false;
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!lit && std::chrono::steady_clock::now() < end) {
        int w = 0, h = 0;
        lit = xtest::LitFraction(server_->Screenshot(show, &w, &h)) > 0.02;
        if (!lit) {
            std::this_thread::sleep_for(100ms);
        }
    }
    Shot(show, "show.png");
    ASSERT_TRUE(lit) << "the full-screen window stayed black for 15 s";

    server_->Focus(show);
    ASSERT_TRUE(server_->Keys({"Escape"}));
    const Window box = server_->FindWindow("User interruption", 10s);
    ASSERT_NE(box, 0u) << "no box captioned 'User interruption'";
    std::this_thread::sleep_for(300ms); // let it paint
    Shot(box, "abort-box.png");
    ASSERT_TRUE(server_->Keys({"Return"})); // the box has the focus on its own
    EXPECT_EQ(program->Wait(10s), 0);
}

TEST_F(RealWindow, ClosingTheConfigurationWindowExitsZeroAtOnce) {
    auto program = Start(SANDGLASS_DEMO_DIR, "close-run.log");
    const Window config = server_->FindWindow(Title, 20s);
    ASSERT_NE(config, 0u);
    server_->RequestClose(config);
    EXPECT_EQ(program->Wait(5s), 0);
}

TEST_F(RealWindow, StartingWithoutDataShowsErrorLoadingModule) {
    const fs::path empty = fs::path(testing::TempDir()) / "sandglass-no-data";
    fs::create_directories(empty);
    Run run = StartAndGo(empty.string(), "no-data-run.log");
    ASSERT_NE(run.config, 0u);
    const Window box = server_->FindWindow("Error", 10s);
    ASSERT_NE(box, 0u) << "no error box";
    std::this_thread::sleep_for(300ms); // let it paint
    Shot(box, "error-loading-module-enter.png");
    ASSERT_TRUE(server_->Keys({"Return"})); // the box has the focus on its own
    EXPECT_EQ(run.program->Wait(10s), 1);
}

// Closing either window ends the run at once with 0 and nothing on standard
// error, whatever the show is doing: no thread is left to trip over the end.
TEST_F(RealWindow, ClosingAWindowAtAnyMomentExitsZeroSilently) {
    struct Moment {
        const char* name;
        bool soundDevice;
        bool closeShow;  // else the configuration window
        bool afterAbort; // with the abort box open
    };
    const Moment moments[] = {
        {"show window, show running", true, true, false},
        {"show window, show running, no sound device", false, true, false},
        {"configuration window, show running", true, false, false},
        {"configuration window, show running, no sound device", false, false, false},
        {"show window, abort box open", true, true, true},
        {"configuration window, abort box open", false, false, true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        const std::string log = std::string("close-") + (m.closeShow ? "show" : "config") +
                                (m.soundDevice ? "" : "-nosound") + (m.afterAbort ? "-abort" : "") +
                                ".log";
        Run run = StartShow(log, m.soundDevice);
        ASSERT_NE(run.show, 0u);
        if (m.afterAbort) {
            server_->Focus(run.show);
            ASSERT_TRUE(server_->Keys({"Escape"}));
            ASSERT_NE(server_->FindWindow("User interruption", 10s, run.program->Pid()), 0u);
        }
        server_->RequestClose(m.closeShow ? run.show : run.config);
        EXPECT_EQ(run.program->Wait(5s), 0);
        EXPECT_EQ(Contents(log), "");
    }
}

// Within a second of the program's own time: the processor time it uses from
// the loss to its end, which a loaded machine does not stretch as it does the
// wall clock (that only bounds a hang).
TEST_F(RealWindow, LosingTheDisplayDuringTheShowEndsWithinASecond) {
    Run run = StartShow("lost-display.log");
    ASSERT_NE(run.show, 0u);
    const std::string name = server_->Name();
    const std::chrono::microseconds before = run.program->CpuTime();
    server_->Kill();
    EXPECT_EQ(run.program->Wait(30s), 1);
    const auto spent = run.program->CpuTime() - before;
    EXPECT_LT(spent, 1s) << "processor time after the loss: "
                         << std::chrono::duration<double>(spent).count() << " s";
    EXPECT_EQ(Contents("lost-display.log"),
              "windowing: lost the connection to the display '" + name + "'\n");
}

// Kills `server` and keeps its display number from servers that other tests
// start meanwhile, so that a program still on its way to it finds nothing
// there: its lock file names this (live) process, from before the kill until
// this object goes.
class KilledServer {
public:
    void Kill(xtest::XServer& server) {
        lock_ = "/tmp/.X" + server.Name().substr(1) + "-lock";
        const std::string mine = lock_ + "." + std::to_string(getpid());
        if (std::FILE* file = std::fopen(mine.c_str(), "w")) {
            std::fprintf(file, "%10d\n", int(getpid()));
            std::fclose(file);
            std::rename(mine.c_str(), lock_.c_str()); // the server's own is read-only
        }
        server.Kill(); // killed at once, it leaves the lock as it is
    }
    ~KilledServer() {
        if (!lock_.empty()) {
            std::remove(lock_.c_str());
        }
    }

private:
    std::string lock_;
};

TEST_F(RealWindow, LosingTheDisplayAtAnyMomentOfStartUpEndsWithOurLine) {
    // Fifty moments over the first second, one in each 20 ms, each with a server
    // of its own; five servers at a time keep it short. A moment before the
    // display opens says so; any later one is a lost connection.
    constexpr int Tries = 50, AtOnce = 5, StepMs = 20;
    std::mt19937 random(2027);
    std::vector<int> moments;
    for (int i = 0; i < Tries; ++i) {
        moments.push_back(i * StepMs + int(random() % StepMs));
    }
    std::shuffle(moments.begin(), moments.end(), random);
    int lost = 0, unopened = 0;
    for (int first = 0; first < Tries; first += AtOnce) {
        struct Try {
            std::unique_ptr<xtest::XServer> server;
            std::unique_ptr<xtest::Child> program;
            KilledServer killed;
            std::string name, log;
            int ms;
            std::chrono::steady_clock::time_point started;
        };
        std::vector<Try> tries(AtOnce);
        for (int k = 0; k < AtOnce; ++k) {
            tries[k].server = std::make_unique<xtest::XServer>(ScreenWidth, ScreenHeight);
            ASSERT_TRUE(tries[k].server->Ok()) << "Xvfb did not start";
            tries[k].name = tries[k].server->Name();
            tries[k].ms = moments[size_t(first + k)];
            tries[k].log = "lost-at-" + std::to_string(tries[k].ms) + "ms.log";
        }
        for (Try& t : tries) {
            t.program = std::make_unique<xtest::Child>(
                std::vector<std::string>{SANDGLASS_PROGRAM}, SANDGLASS_DEMO_DIR,
                std::vector<std::string>{"DISPLAY=" + t.name, "SDL_AUDIODRIVER=dummy"},
                Artifact(t.log));
            t.started = std::chrono::steady_clock::now();
        }
        std::vector<Try*> byMoment;
        for (Try& t : tries) {
            byMoment.push_back(&t);
        }
        std::sort(byMoment.begin(), byMoment.end(),
                  [](const Try* a, const Try* b) { return a->ms < b->ms; });
        for (Try* t : byMoment) {
            std::this_thread::sleep_until(t->started + std::chrono::milliseconds(t->ms));
            t->killed.Kill(*t->server);
        }
        for (Try& t : tries) {
            SCOPED_TRACE("the server " + t.name + " killed " + std::to_string(t.ms) +
                         " ms after the start");
            EXPECT_EQ(t.program->Wait(20s), 1);
            const std::string said = Contents(t.log);
            const bool wasLost =
                said == "windowing: lost the connection to the display '" + t.name + "'\n";
            const bool wasUnopened =
                said == "windowing: cannot open the display '" + t.name + "'\n";
            EXPECT_TRUE(wasLost || wasUnopened) << "it said: '" << said << "'";
            lost += wasLost;
            unopened += wasUnopened;
        }
    }
    std::printf("%d of %d lost the open connection, %d found no display\n", lost, Tries, unopened);
}

TEST_F(RealWindow, WithoutADisplayItSaysSoAndExitsOne) {
    struct Case {
        const char* display;
        std::string line;
    };
    const Case cases[] = {
        {nullptr, "windowing: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are "
                  "not set)\n"},
        {":399", "windowing: cannot open the display ':399'\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{
            "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
        if (c.display != nullptr) {
            args.push_back(std::string("DISPLAY=") + c.display);
        }
        args.push_back(SANDGLASS_PROGRAM);
        xtest::Child program(args, SANDGLASS_DEMO_DIR, {}, Artifact("no-display.log"));
        EXPECT_EQ(program.Wait(10s), 1) << c.line;
        EXPECT_EQ(Contents("no-display.log"), c.line);
    }
}

// Each box of a failed start, dismissed with a different key.
TEST_F(RealWindow, LoadingFailureBoxesShowAndGoWithTheKeyboard) {
    const fs::path noData = fs::path(testing::TempDir()) / "sandglass-no-data";
    const fs::path noLibrary = fs::path(testing::TempDir()) / "sandglass-no-library";
    fs::create_directories(noData);
    fs::create_directories(noLibrary);
    fs::copy_file(fs::path(SANDGLASS_DEMO_DIR) / "sandglas.xm", noLibrary / "sandglas.xm",
                  fs::copy_options::overwrite_existing);
    struct Case {
        fs::path dir;
        const char* shot;
        const char* key;
        const char* said; // on stderr, for a viewer at a terminal
    };
    const Case cases[] = {
        {noData, "error-loading-module.png", "space",
         "sandglass: cannot open 'sandglas.xm': No such file or directory\n"},
        {noLibrary, "error-loading-filelib.png", "Escape",
         "sandglass: cannot open 'sandglas.dat' for reading and writing: No such file or "
         "directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        Run run = StartAndGo(c.dir.string(), "failure-box.log");
        ASSERT_NE(run.config, 0u);
        const Window box = server_->FindWindow("Error", 10s, run.program->Pid());
        ASSERT_NE(box, 0u) << "no box captioned 'Error'";
        std::this_thread::sleep_for(300ms);
        std::vector<unsigned char> pixels;
        Shot(box, c.shot, &pixels);
        EXPECT_GT(xtest::DistinctColours(pixels), 8u) << "a drawn box: face, bevels, text";
        ASSERT_TRUE(server_->Keys({c.key})); // the box has the focus on its own
        EXPECT_EQ(run.program->Wait(10s), 1);
        EXPECT_EQ(Contents("failure-box.log"), c.said);
    }
}

// With a window manager the abort box still comes up above the show's window.
TEST_F(RealWindow, UnderAWindowManagerTheAbortBoxIsAboveTheShow) {
    if (!server_->StartWindowManager()) {
        GTEST_SKIP() << "openbox is not installed (it is in scripts/packages.txt)";
    }
    Run run = StartShow("window-manager.log");
    ASSERT_NE(run.show, 0u);
    server_->Focus(run.show);
    ASSERT_TRUE(server_->Keys({"Escape"}));
    const Window box = server_->FindWindow("User interruption", 10s);
    ASSERT_NE(box, 0u);
    std::this_thread::sleep_for(500ms);
    // The screen where the box is must show the box: the grey face of its frame
    // and button, not the show's black.
    const ScreenShot shot = ShootScreen(box, "abort-box-window-manager.png");
    ASSERT_FALSE(shot.rgb.empty());
    size_t face = 0;
    for (int y = shot.y; y < shot.y + shot.windowHeight; ++y) {
        for (int x = shot.x; x < shot.x + shot.windowWidth; ++x) {
            face += shot.Is(x, y, 192, 192, 192) ? 1 : 0;
        }
    }
    EXPECT_GT(face, size_t(shot.windowWidth) * shot.windowHeight / 2)
        << "the box is hidden under the show";
    ASSERT_TRUE(server_->Keys({"Return"}));
    EXPECT_EQ(run.program->Wait(10s), 0);
}

// The sound setup dialog's lists near its bottom open past its edge, in full;
// the highlight follows the pointer; Escape closes the list, then the dialog.
TEST_F(RealWindow, SetupDialogListsOpenPastTheDialogsEdge) {
    auto program = Start(SANDGLASS_DEMO_DIR, "setup-dialog.log");
    const Window config = server_->FindWindow(Title, 20s);
    ASSERT_NE(config, 0u);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(server_->Pointer(config, 141, 57, true)); // "Audio Config"
    const Window dialog = server_->FindWindow("Sound setup", 10s);
    ASSERT_NE(dialog, 0u);
    std::this_thread::sleep_for(300ms);
    server_->Focus(dialog);
    // The device list has the focus; two tabs on is "Buffer length", ten entries.
    ASSERT_TRUE(server_->Keys({"Tab", "Tab", "alt+Down"}));
    std::this_thread::sleep_for(500ms);
    const ScreenShot shot = ShootScreen(dialog, "setup-dialog-buffer-list.png");
    ASSERT_FALSE(shot.rgb.empty());
    // Below the dialog, under the list's column, the white of the list's rows.
    const int column = shot.x + 120 + 60;
    int whiteBelow = 0;
    for (int y = shot.y + shot.windowHeight;
         y < std::min(shot.height, shot.y + shot.windowHeight + 60); ++y) {
        whiteBelow += shot.Is(column, y, 255, 255, 255) ? 1 : 0;
    }
    EXPECT_GT(whiteBelow, 20) << "the list is cut at the dialog's bottom edge";

    // Escape closes the list only; a second Escape closes the dialog.
    ASSERT_TRUE(server_->Keys({"Escape"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(server_->FindWindow("Sound setup", 0ms), 0u) << "Escape closed the whole dialog";
    ASSERT_TRUE(server_->Keys({"Escape"}));
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (server_->FindWindow("Sound setup", 0ms) != 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(server_->FindWindow("Sound setup", 0ms), 0u);
    server_->RequestClose(config);
    EXPECT_EQ(program->Wait(5s), 0);
}

// The whole show in real time (about three minutes).
TEST_F(RealWindow, LongNormalRunEndsWithExitCodeOne) {
    auto program = Start(SANDGLASS_DEMO_DIR, "full-run.log");
    const Window config = server_->FindWindow(Title, 20s);
    ASSERT_NE(config, 0u);
    server_->Focus(config);
    ASSERT_TRUE(server_->Keys({"Return"}));
    EXPECT_EQ(program->Wait(300s), 1);
}

} // namespace
