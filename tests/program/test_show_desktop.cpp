// The show on a desktop, in a real X server: what the window manager learns
// of the windows (names, icons), the window / full-screen toggle, pause and
// volume. Screenshots and logs are kept as test artifacts.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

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

    std::optional<xtest::XServer> server_;
};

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

} // namespace
