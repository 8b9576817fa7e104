// Start-up loading, its end and the shut-down: the log lines in order, the
// silent fallback, the two failures with their box, last log line and exit
// code, and the shut-down with or without a library.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../sound/xm_writer.h"
#include "framework/config_window.h"
#include "framework/display_state.h"
#include "framework/globals.h"
#include "framework/loading.h"
#include "framework/music.h"
#include "framework/run_system.h"
#include "library/file_library.h"
#include "platform/display_driver.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/windowing.h"

namespace {

namespace fs = std::filesystem;

// Runs start-up and shut-down on real files in a temporary folder and compares the list box log,
// the globals and the sound state with what is expected. The Loading fixture prepares what
// LoadMusicAndLibrary reads: Settings with two file names, a short module, an empty library, and a
// window whose list box takes the log. FinishLoading follows it and ShutdownSystem comes last.
// Failures end the process, so those cases run in a child, where ReportAtExit prints the final
// state for the parent to match. The globals are shared by all tests, so SetUp and TearDown have
// to reset them.
platform::MessageResult TestWindowProc(platform::WindowHandle window, platform::MessageId message,
                                       platform::MessageParam first,
                                       platform::MessageParam second) {
    return platform::DefaultWindowProcedure(window, message, first, second);
}

// Polls the music until it has passed `row` of the first pattern, for at most
// two seconds: start-up latency differs between outputs and builds.
bool MusicReaches(uint32_t row) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        GetMusicStatus();
    } while (MusicStatus.row <= row && std::chrono::steady_clock::now() < deadline);
    // Looks at the row again, so a row reached just as the time ran out still counts.
    // MusicReaches(3) needs row 4 or later.
    return MusicStatus.row > row;
}

// Copies the texts out of the list box, so the result stays valid after the window is gone; it
// needs LogList to exist.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < platform::ListCount(LogList); ++i) {
        char text[256];
        platform::ListText(LogList, i, text, sizeof text);
        lines.emplace_back(text);
    }
    return lines;
}

// In a child that ends the process: what the parent cannot see otherwise.
void ReportAtExit() {
    // The hook runs as the process ends, when the log and SDL's state can still be read. It leaves
    // out the exit code, which ExitedWithCode checks, and writes to stderr because that is where
    // EXPECT_EXIT looks for its pattern.
    platform::SetProcessEndHook([](int) {
        const std::vector<std::string> lines = LogLines();
        std::fprintf(stderr, "last log line: [%s]\n", lines.empty() ? "" : lines.back().c_str());
        std::fprintf(stderr, "audio open: %d\n", SDL_WasInit(SDL_INIT_AUDIO) != 0 ? 1 : 0);
    });
}

// In a child: as root, go on as the unprivileged "nobody", for whom file
// permissions hold. A child that cannot says so, and its test fails.
void LeaveRoot() {
    // The group has to change first: once the user is no longer root, setgid would be refused. For
    // an ordinary user nothing is called.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::fprintf(stderr, "cannot leave root: %s\n", std::strerror(errno));
        // Code 3 differs from the expected 1, so the test cannot pass by mistake.
        std::_Exit(3);
    }
}

class Loading : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
        ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
        home_ = fs::current_path();
        // A death test's child runs SetUp again, in a process of its own that
        // ends without TearDown: it works below its parent's folder, which the
        // parent's TearDown removes with it. A folder named after a process id
        // can only be left by an ended process that had that id, so it goes.
        const char* parent = std::getenv(ParentFolderVariable);
        const std::string self = std::to_string(::getpid());
        dir_ = parent != nullptr
                   ? fs::path(parent) / ("child-" + self)
                   : fs::temp_directory_path() /
                         ("loading-" + self + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (parent == nullptr) {
            ASSERT_EQ(setenv(ParentFolderVariable, dir_.c_str(), 1), 0);
        }
        fs::current_path(dir_);
        testxm::Song song;
        song.rows = 64;
        song.speed = 1;
        song.bpm = 250;
        testxm::Save("sandglas.xm", testxm::Write(song));
        WriteBytes("sandglas.dat", std::string(LibraryMagic, 8) + std::string(2, '\0'));

        static bool registered = platform::RegisterWindowClass(
            {"LoadingTestWindow", TestWindowProc, 0, nullptr, platform::Brush::ButtonFace});
        ASSERT_TRUE(registered);
        ConfigWindow =
            platform::CreateTopLevelWindow("LoadingTestWindow", "log", 0, 0, 0, 300, 200);
        ASSERT_NE(ConfigWindow, nullptr);
        LogList = platform::CreateControl(ConfigWindow, platform::ControlKind::ListBox, "", 0, 0, 0,
                                          280, 180);
        ASSERT_NE(LogList, nullptr);

        Settings = DemoDescriptor{};
        std::strcpy(Settings.musicFile, "sandglas.xm");
        std::strcpy(Settings.dataFile, "sandglas.dat");
        platform::sound::Startup(); // as RunSystem does before the window
    }
    void TearDown() override {
        platform::sound::Close();
        platform::DestroyWindow(ConfigWindow);
        ConfigWindow = nullptr;
        LogList = nullptr;
        fs::current_path(home_);
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
        unsetenv(ParentFolderVariable);
    }
    static constexpr const char* ParentFolderVariable = "SANDGLASS_LOADING_TEST_FOLDER";
    static void WriteBytes(const char* name, const std::string& bytes) {
        std::FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    fs::path home_;
    fs::path dir_;
};

TEST_F(Loading, NormalStartLogsEachStepInOrderAndShutDownReleasesAll) {
    LoadMusicAndLibrary();
    ASSERT_NE(MusicModule, nullptr);
    ASSERT_NE(Library, nullptr);
    EXPECT_NE(Library->Stream, nullptr);
    FinishLoading();
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"Loading music (sandglas.xm)...",
                                        "Opening file library (sandglas.dat)...", "", "Done..."}));
    PlayMusic();
    EXPECT_NE(PlayHandle, 0u);
    EXPECT_TRUE(MusicReaches(3)) << "the background player runs";
    StopMusic();

    // No display is opened here, so the frame buffer, 4 x 128000 = 512000 bytes, is put in place
    // by hand to see that the shut-down releases it and clears the pointer.
    FrameMemory = static_cast<uint8_t*>(std::calloc(4, 64000 * 2)); // as OpenDisplay does
    ShutdownSystem();
    EXPECT_EQ(FrameMemory, nullptr);
    EXPECT_EQ(Library, nullptr);
    EXPECT_EQ(MusicModule, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the sound library is closed";
}

TEST_F(Loading, RunSystemAndFinishLoadingWriteTheLogOfANormalStartInOrder) {
    // The real configuration window this time, with GO! pressed once it waits.
    platform::DestroyWindow(ConfigWindow);
    platform::SetWaitHook([] {
        GoPressed = 1;
        platform::PostWindowMessage(ConfigWindow, platform::MessageId::None, 0, 0);
    });
    DemoDescriptor descriptor = Settings;
    descriptor.displayMode = 5;
    RunSystem(descriptor, nullptr);
    platform::SetWaitHook(nullptr);
    FinishLoading();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "This demo contains flashing images.");
    EXPECT_EQ(lines[1], "Sandglass demo system v1.0");
    EXPECT_EQ(lines[2], platform::sound::CreditLine());
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Loading music (sandglas.xm)...");
    EXPECT_EQ(lines[5], "Opening file library (sandglas.dat)...");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Done...");
    ShutdownSystem();
    platform::ReleaseDisplayDriver(DirectDrawObject);
    DirectDrawObject = nullptr;
    GoPressed = 0;
}

TEST_F(Loading, WithoutADeviceTheInitErrorIsLoggedAndTheMusicRunsSilently) {
    platform::sound::Close(); // start again on a driver that opens nothing
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
    platform::sound::Startup();
    LoadMusicAndLibrary();
    // The init error stands in the log, yet both loading steps follow it: a lack of sound does not
    // stop the start.
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "MIDAS sound init error (no/busy hardware), sound output disabled...",
                  "Loading music (sandglas.xm)...", "Opening file library (sandglas.dat)..."}));
    FinishLoading();
    PlayMusic();
    EXPECT_TRUE(MusicReaches(3)) << "silent, the music still advances";
    StopMusic();
    ShutdownSystem();
}

TEST_F(Loading, ShutdownWithoutALibrarySkipsItAndStillClosesTheSound) {
    LoadMusicAndLibrary();
    delete Library;
    // ShutdownSystem tells by the null pointer that there is no library; a pointer left after the
    // delete would dangle.
    Library = nullptr;
    FinishLoading();
    ShutdownSystem();
    EXPECT_EQ(MusicModule, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(Loading, AModuleThatDoesNotLoadEndsWithItsBoxAndExitCodeOne) {
    const std::string unreadable = "cannot load 'sandglas\\.xm': not a module the player can read";
    const struct {
        const char* what;
        std::string bytes; // empty: no file at all, or the link
        const char* link;  // what the name points to instead of bytes
        std::string why;   // the line on stderr, after "sandglass: ", as a pattern
    } cases[] = {
        {"missing", "", nullptr, "cannot open 'sandglas\\.xm': No such file or directory"},
        {"text", "not a module\n", nullptr, unreadable},
        {"truncated", std::string("Extended Module: sandglass"), nullptr, unreadable},
        {"another format", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), nullptr, unreadable},
        {"an endless device", "", "/dev/zero", "cannot load 'sandglas\\.xm': not a regular file"},
        {"a folder", "", ".", "cannot load 'sandglas\\.xm': not a regular file"},
    };
    for (const auto& c : cases) {
        fs::remove("sandglas.xm");
        if (!c.bytes.empty()) {
            WriteBytes("sandglas.xm", c.bytes);
        }
        if (c.link) {
            fs::create_symlink(c.link, "sandglas.xm");
        }
        EXPECT_EXIT(
            {
                ReportAtExit();
                LoadMusicAndLibrary();
            },
            ::testing::ExitedWithCode(1),
            "^sandglass: " + c.why +
                "\n"
                "Error: Error loading module!\n"
                "last log line: \\[Loading music \\(sandglas\\.xm\\)\\.\\.\\.\\]\n"
                "audio open: 0\n")
            << c.what;
    }
}

TEST_F(Loading, ADataFileThatDoesNotOpenForUpdateEndsWithItsBoxAndExitCodeOne) {
    const struct {
        const char* what;
        const char* why; // the system's reason
    } cases[] = {{"missing", "No such file or directory"},
                 {"a directory", "Is a directory"},
                 {"read-only", "Permission denied"}};
    for (const auto& [what, why] : cases) {
        fs::remove_all("sandglas.dat");
        if (std::string(what) == "a directory") {
            fs::create_directory("sandglas.dat");
        }
        const bool readOnly = std::string(what) == "read-only";
        if (readOnly) {
            WriteBytes("sandglas.dat", std::string(LibraryMagic, 8) + std::string(2, '\0'));
            ASSERT_EQ(chmod("sandglas.dat", 0444), 0);
        }
        EXPECT_EXIT(
            {
                ReportAtExit();
                if (readOnly) {
                    LeaveRoot(); // root would open the read-only file for writing
                }
                LoadMusicAndLibrary();
            },
            ::testing::ExitedWithCode(1),
            std::string("^sandglass: cannot open 'sandglas\\.dat' for reading and writing: ") +
                why +
                "\n"
                "Error: Error loading filelib!\n"
                "last log line: \\[Opening file library \\(sandglas\\.dat\\)\\.\\.\\.\\]\n"
                "audio open: 0\n")
            << what;
    }
}

} // namespace
