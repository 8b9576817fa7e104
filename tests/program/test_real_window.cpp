// The program as a viewer meets it, in a real X server: the configuration
// window, the keyboard, the full-screen show, Escape and its box, closing, and
// the start without data. Screenshots are kept as test artifacts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

    std::unique_ptr<xtest::Child> Start(const std::string& dir, const std::string& log) {
        return std::make_unique<xtest::Child>(std::vector<std::string>{SANDGLASS_PROGRAM}, dir,
                                              std::vector<std::string>{"DISPLAY=" + server_->Name(),
                                                                       "SDL_AUDIODRIVER=dummy",
                                                                       "SDL_VIDEODRIVER=x11"},
                                              Artifact(log));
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

    // The full-screen window: the one viewable top-level window as large as the screen.
    Window FullScreenWindow(std::chrono::milliseconds timeout) {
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
                    a.width == ScreenWidth && a.height == ScreenHeight) {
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
    Shot(box, "abort-box.png");
    server_->Focus(box);
    ASSERT_TRUE(server_->Keys({"Return"}));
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
    auto program = Start(empty.string(), "no-data-run.log");
    const Window config = server_->FindWindow(Title, 20s);
    ASSERT_NE(config, 0u);
    server_->Focus(config);
    ASSERT_TRUE(server_->Keys({"Return"})); // GO!
    const Window box = server_->FindWindow("Error", 10s);
    ASSERT_NE(box, 0u) << "no error box";
    Shot(box, "error-loading-module.png");
    server_->Focus(box);
    ASSERT_TRUE(server_->Keys({"Return"}));
    EXPECT_EQ(program->Wait(10s), 1);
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
