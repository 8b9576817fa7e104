// The sound library through its operations: loading, the offline output's
// exact rows, the end latch, the loop flag, the no-sound and dummy-device
// outputs in real time, the fallback when no device opens, device loss and
// the scripted status.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_outputs.h"
#include "platform/sound_setup.h"
#include "xm_writer.h"

namespace {

namespace fs = std::filesystem;
namespace snd = platform::sound;

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        // The device tests need SDL's dummy driver: it opens and paces like a device.
        ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
        dir_ = fs::temp_directory_path() /
               ("sound-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        snd::SetScriptedStatus({});
        snd::SetSoundSetup(snd::DefaultSoundSetup());
        snd::StopBackgroundPlay();
        snd::Close();
        fs::remove_all(dir_);
    }
    std::string Save(const testxm::Song& song, const char* name = "song.xm") {
        const std::string path = (dir_ / name).string();
        testxm::Save(path, testxm::Write(song));
        return path;
    }
    fs::path dir_;
};

// Rows from the start of the song, and the full status, for one handle.
snd::PlayStatus StatusOf(snd::PlayHandle handle) {
    snd::PlayStatus status{99, 99, 99, 99, 99};
    EXPECT_TRUE(snd::GetPlayStatus(handle, &status));
    return status;
}

// ---- Loading ------------------------------------------------------------------

TEST_F(Sound, LoadModuleReturnsNullForWhatIsNotAModule) {
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    const std::vector<uint8_t> good = testxm::Write(testxm::Song{});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.xm", {}},
        {"text.xm", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"header-only.xm", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"lower-case-id.xm",
         [&] {
             auto b = good;
             b[9] = 'm'; // "Extended module: " is not an XM for the loader
             return b;
         }()},
    };
    for (const Case& c : cases) {
        const std::string path = (dir_ / c.name).string();
        testxm::Save(path, c.bytes);
        EXPECT_EQ(snd::LoadModule(path.c_str()), nullptr) << c.name;
    }
    EXPECT_EQ(snd::LoadModule((dir_ / "missing.xm").string().c_str()), nullptr);
    EXPECT_EQ(snd::LoadModule(dir_.string().c_str()), nullptr); // a directory
    EXPECT_EQ(snd::LoadModule(nullptr), nullptr);
    EXPECT_NE(snd::LoadModule(Save(testxm::Song{}).c_str()), nullptr);
}

TEST_F(Sound, LoadModuleReadsOnlyRegularFilesUpToTheBound) {
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    // Endless or blocking sources are refused without reading them.
    EXPECT_EQ(snd::LoadModule("/dev/zero"), nullptr);
    const std::string fifo = (dir_ / "fifo.xm").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(snd::LoadModule(fifo.c_str()), nullptr) << "no wait for a writer";
    // A good module padded (sparsely) to the bound loads; one byte more does not.
    const struct {
        uint64_t size;
        bool loads;
    } cases[] = {{snd::MaxModuleBytes, true}, {snd::MaxModuleBytes + 1, false}};
    for (const auto& c : cases) {
        const std::string path = Save(testxm::Song{}, "padded.xm");
        fs::resize_file(path, c.size);
        EXPECT_EQ(snd::LoadModule(path.c_str()) != nullptr, c.loads) << c.size << " bytes";
    }
}

// ---- Offline output: exact and deterministic ---------------------------------------

class Offline : public Sound {
protected:
    snd::PlayHandle Start(const testxm::Song& song, bool loop) {
        snd::UseOfflineOutput();
        snd::Startup();
        EXPECT_EQ(snd::Init(), 1);
        module_ = snd::LoadModule(Save(song).c_str());
        EXPECT_NE(module_, nullptr);
        snd::StartBackgroundPlay(0);
        return snd::PlayModule(module_, loop);
    }
    // Renders up to global frame `frame` of the play.
    void RenderTo(uint64_t frame) {
        std::vector<int16_t> out(2 * (frame - rendered_));
        ASSERT_EQ(snd::RenderOffline(out.data(), frame - rendered_), frame - rendered_);
        rendered_ = frame;
        last_ = std::move(out);
    }
    snd::Module* module_ = nullptr;
    uint64_t rendered_ = 0;
    std::vector<int16_t> last_;
};

// Rows change where the music does: exactly when a row is whole 1 ms chunks
// (125 BPM: 2880 frames a row); at 120 BPM (1000-frame ticks, 3000-frame
// rows) at the start of the 1 ms chunk that holds the row's first frame, on a
// grid of 48-frame chunks from the play's start.
TEST_F(Offline, StatusIsTheRowOfTheNextFrameExactly) {
    struct Case {
        uint64_t frame;
        uint32_t position, row;
    };
    const struct {
        int bpm;
        std::vector<Case> cases;
    } tempos[] = {
        {125,
         {{0, 0, 0},
          {1, 0, 0},
          {2879, 0, 0},
          {2880, 0, 1},
          {3 * 2880 + 7, 0, 3},
          {4 * 2880 - 1, 0, 3},
          {4 * 2880, 1, 0},
          {9 * 2880, 2, 1},
          {12 * 2880 - 1, 2, 3}}},
        {120,
         {{2975, 0, 0}, // row 1 begins at 3000, in the chunk from 2976
          {2976, 0, 1},
          {5999, 0, 1}, // row 2 begins on a chunk, at 6000
          {6000, 0, 2},
          {8975, 0, 2}, // row 3 at 9000, in the chunk from 8976
          {8976, 0, 3},
          {11999, 0, 3},
          {12000, 1, 0},
          {35999, 2, 3}}},
    };
    for (const auto& tempo : tempos) {
        testxm::Song song; // orders 0 1 2 of 4 rows at speed 3
        song.bpm = tempo.bpm;
        const snd::PlayHandle handle = Start(song, false);
        ASSERT_NE(handle, 0u);
        for (const Case& c : tempo.cases) {
            RenderTo(c.frame);
            const snd::PlayStatus s = StatusOf(handle);
            SCOPED_TRACE(testing::Message() << tempo.bpm << " BPM, frame " << c.frame);
            EXPECT_EQ(s.position, c.position);
            EXPECT_EQ(s.pattern, c.position); // order i plays pattern i
            EXPECT_EQ(s.row, c.row);
            EXPECT_EQ(s.sync, 0u);
            EXPECT_EQ(s.loopCount, 0u);
        }
        snd::Close();
        rendered_ = 0;
    }
}

// One request as long as the renderer's whole FIFO (4 s ahead), or longer,
// still leaves the row of the next frame known: a capture at --draw-ms 4000
// asks for that much at once.
TEST_F(Offline, ARequestAsLongAsTheWholeFifoKnowsTheNextRow) {
    testxm::Song song;
    song.rows = 128;
    song.orders = {0, 1};
    song.bpm = 150; // rows of 2400 frames, whole 1 ms chunks
    const uint64_t row = testxm::RowFrames(song, snd::OfflineRate);
    ASSERT_EQ(row, 2400u);
    const uint64_t fifo = 4 * uint64_t(snd::OfflineRate);
    for (const uint64_t frames : {fifo - 1, fifo, fifo + 1, 2 * fifo}) {
        const snd::PlayHandle handle = Start(song, false);
        ASSERT_NE(handle, 0u);
        RenderTo(frames);
        const snd::PlayStatus s = StatusOf(handle);
        const uint64_t next = frames / row; // rows from the start of the song
        EXPECT_EQ(s.position, next / 128) << frames << " frames at once";
        EXPECT_EQ(s.row, next % 128) << frames << " frames at once";
        snd::Close();
        rendered_ = 0;
    }
}

TEST_F(Offline, EndOfSongKeepsTheLastRowAndGoesSilent) {
    testxm::Song song;
    song.orders = {2, 0, 1}; // the last order plays pattern 1
    const snd::PlayHandle handle = Start(song, false);
    const uint64_t end = 12 * testxm::RowFrames(song, snd::OfflineRate);
    RenderTo(end - 2000);
    bool sound = false;
    for (int16_t v : last_) {
        sound = sound || v != 0;
    }
    EXPECT_TRUE(sound) << "the song itself is not silent";
    RenderTo(end + 48000); // a second past the end
    snd::PlayStatus s = StatusOf(handle);
    EXPECT_EQ(s.position, 2u);
    EXPECT_EQ(s.pattern, 1u);
    EXPECT_EQ(s.row, 3u);
    RenderTo(end + 96000);
    for (int16_t v : last_) {
        ASSERT_EQ(v, 0);
    }
    EXPECT_EQ(StatusOf(handle).position, 2u);
}

TEST_F(Offline, LoopRestartsFromTheRestartPositionAndCounts) {
    testxm::Song song;
    song.restart = 1;
    const snd::PlayHandle handle = Start(song, true);
    const uint64_t row = testxm::RowFrames(song, snd::OfflineRate);
    RenderTo(12 * row - 1);
    EXPECT_EQ(StatusOf(handle).loopCount, 0u);
    RenderTo(12 * row); // the first frame of the first repeat: order 1, row 0
    snd::PlayStatus s = StatusOf(handle);
    EXPECT_EQ(s.position, 1u);
    EXPECT_EQ(s.row, 0u);
    EXPECT_EQ(s.loopCount, 1u);
    RenderTo(12 * row + 8 * row + row); // second repeat, order 1 row 1
    s = StatusOf(handle);
    EXPECT_EQ(s.loopCount, 2u);
    EXPECT_EQ(s.position, 1u);
    EXPECT_EQ(s.row, 1u);
}

// The viewer's volume and pause belong to the device: the capture's samples
// stay the same with them.
TEST_F(Offline, SameInputsGiveTheSameSamplesWhateverTheVolumeAndPause) {
    testxm::Song song;
    std::vector<int16_t> first;
    for (int run = 0; run < 2; ++run) {
        snd::SetVolume(run == 0 ? snd::VolumeSteps : 3);
        const snd::PlayHandle handle = Start(song, false);
        snd::PauseModule(handle, run == 1);
        RenderTo(30000);
        if (run == 0) {
            first = last_;
            snd::Close();
            rendered_ = 0;
        }
    }
    // Both runs play the song, not silence: each channel carries the tone.
    size_t sounding[2] = {0, 0};
    for (size_t i = 0; i < first.size(); ++i) {
        sounding[i % 2] += first[i] != 0;
    }
    EXPECT_GT(sounding[0], first.size() / 4) << "left";
    EXPECT_GT(sounding[1], first.size() / 4) << "right";
    EXPECT_EQ(first, last_);
    snd::SetVolume(snd::VolumeSteps);
}

TEST_F(Offline, PlayAgainStartsOverAndStopFreezesTheStatus) {
    testxm::Song song;
    const snd::PlayHandle first = Start(song, false);
    const uint64_t row = testxm::RowFrames(song, snd::OfflineRate);
    RenderTo(13 * row); // past the end
    const snd::PlayHandle second = snd::PlayModule(module_, false);
    ASSERT_NE(second, first);
    snd::PlayStatus ignored{};
    EXPECT_FALSE(snd::GetPlayStatus(first, &ignored));
    EXPECT_EQ(StatusOf(second).row, 0u);
    RenderTo(13 * row + 5 * row); // order 1 row 1 of the new play
    EXPECT_EQ(StatusOf(second).position, 1u);
    EXPECT_EQ(StatusOf(second).row, 1u);
    snd::StopModule(second);
    RenderTo(13 * row + 9 * row);
    EXPECT_EQ(StatusOf(second).position, 1u);
    EXPECT_EQ(StatusOf(second).row, 1u);
    for (int16_t v : last_) {
        ASSERT_EQ(v, 0); // stopped: silence
    }
}

TEST_F(Sound, OfflineOnAClockRendersWhatIsDueAndPlaysFromTheFrameDueNow) {
    uint64_t now = 5000; // microseconds of a virtual clock
    std::vector<int16_t> heard;
    snd::UseOfflineOutput(
        {[&] { return now; }, 1'000'000,
         [&](const int16_t* p, size_t frames) { heard.insert(heard.end(), p, p + frames * 2); }});
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    const testxm::Song song; // 60 ms rows
    snd::Module* module = snd::LoadModule(Save(song).c_str());
    snd::StartBackgroundPlay(0); // frame 0 is now
    now += 10'000;
    const snd::PlayHandle handle = snd::PlayModule(module, false); // at frame 480
    EXPECT_EQ(heard.size(), 2u * 480);
    int16_t out[2];
    EXPECT_EQ(snd::RenderOffline(out, 1), 0u) << "the clock drives, not the caller";
    const uint64_t playUs = now;
    const struct {
        uint64_t us; // after the play's start
        uint32_t position, row;
    } cases[] = {{0, 0, 0},       {59'999, 0, 0},  {60'000, 0, 1},   {239'999, 0, 3},
                 {240'000, 1, 0}, {700'000, 2, 3}, {2'000'000, 2, 3}}; // the end latch
    for (const auto& c : cases) {
        now = playUs + c.us;
        const snd::PlayStatus st = StatusOf(handle);
        EXPECT_EQ(st.position, c.position) << c.us << " us";
        EXPECT_EQ(st.row, c.row) << c.us << " us";
        EXPECT_EQ(heard.size(), 2 * ((now - 5000) * 48 / 1000)) << "every frame due, no more";
    }
    for (size_t i = 0; i < 2u * 480; ++i) {
        ASSERT_EQ(heard[i], 0) << "silence before the play";
    }
    bool sound = false;
    for (size_t i = 2u * 480; i < 2u * 4800; ++i) {
        sound = sound || heard[i] != 0;
    }
    EXPECT_TRUE(sound);
    now += 30'000;
    snd::StopBackgroundPlay();
    EXPECT_EQ(heard.size(), 2 * ((now - 5000) * 48 / 1000)) << "the sink gets the last frames";
}

// On a clock, a status for a later moment is the row due by the clock then,
// to the microsecond, and renders nothing into the sink before it is due.
TEST_F(Sound, OfflineStatusAheadIsTheRowDueByTheClockThen) {
    uint64_t now = 0; // microseconds
    size_t sunk = 0;
    snd::UseOfflineOutput(
        {[&] { return now; }, 1'000'000, [&](const int16_t*, size_t frames) { sunk += frames; }});
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    snd::Module* module = snd::LoadModule(Save(testxm::Song{}).c_str()); // 60 ms rows
    snd::StartBackgroundPlay(0);
    const snd::PlayHandle handle = snd::PlayModule(module, false);
    const struct {
        uint64_t us;
        int64_t aheadNs;
        uint32_t row;
    } cases[] = {{29'000, 30'000'000, 0},
                 {29'000, 31'000'000, 1},
                 {59'999, 1'000, 1},
                 {100'000, 19'999'000, 1},
                 {100'000, 20'000'000, 2}};
    for (const auto& c : cases) {
        now = c.us;
        snd::PlayStatus st{};
        ASSERT_TRUE(snd::GetPlayStatus(handle, &st, c.aheadNs));
        EXPECT_EQ(st.row, c.row) << c.us << " us + " << c.aheadNs << " ns";
        EXPECT_EQ(sunk, c.us * 48 / 1000) << "only what is due now";
    }
}

// A viewer's own output latency: whole milliseconds, either sign, a few seconds at most.
TEST(OutputSettings, AvOffsetComesFromTheEnvironmentAndABadOneIsSaidAndIgnored) {
    const struct {
        const char* text;
        int ms;
        bool said;
    } cases[] = {{"", 0, false},    {"120", 120, false}, {"-45", -45, false}, {"5000", 5000, false},
                 {"5001", 0, true}, {"12ms", 0, true},   {"1.5", 0, true},    {"later", 0, true}};
    for (const auto& c : cases) {
        setenv("SANDGLASS_AV_OFFSET_MS", c.text, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(platform::sound::detail::ChosenSettings().avOffsetMs, c.ms) << c.text;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!said.empty(), c.said) << c.text << ": " << said;
        if (c.said) {
            EXPECT_NE(said.find("SANDGLASS_AV_OFFSET_MS: '" + std::string(c.text)),
                      std::string::npos);
        }
    }
    unsetenv("SANDGLASS_AV_OFFSET_MS");
}

TEST_F(Offline, NothingRendersBeforeTheOutputIsReady) {
    int16_t out[4] = {};
    EXPECT_EQ(snd::RenderOffline(out, 2), 0u); // not initialised
    snd::UseOfflineOutput();
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    EXPECT_EQ(snd::RenderOffline(out, 2), 0u); // player not started
    EXPECT_EQ(snd::PlayModule(nullptr, false), 0u);
}

// ---- Real time: no-sound output and the dummy device ---------------------------------

// Song time heard over wall time, over about half a second of 10 ms rows.
double PaceOf(snd::PlayHandle handle, const testxm::Song& song) {
    const auto rowsOf = [&](const snd::PlayStatus& s) {
        return double(s.position) * song.rows + s.row;
    };
    // Wait for the first audible row change, so that start-up latency is not counted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    const snd::PlayStatus start = StatusOf(handle);
    snd::PlayStatus s = start;
    while (rowsOf(s) == rowsOf(start)) {
        if (late()) {
            return 0; // the music never started
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        s = StatusOf(handle);
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double rows0 = rowsOf(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double lastRows = rows0;
    for (;;) { // end on a row change, for the same phase as the start
        s = StatusOf(handle);
        if ((rowsOf(s) != lastRows && lastRows != rows0) || late()) {
            break;
        }
        lastRows = rowsOf(s);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double rowMs = 2500.0 * song.speed / song.bpm;
    return (rowsOf(s) - rows0) * rowMs / wallMs;
}

testxm::Song FastSong() {
    testxm::Song song; // 10 ms rows, 64 to a pattern: 1.92 s in all
    song.rows = 64;
    song.speed = 1;
    song.bpm = 250;
    return song;
}

TEST_F(Sound, MusicAdvancesAtItsTempoOnEveryRealTimeOutput) {
    for (const bool noSound : {true, false}) {
        snd::Startup();
        snd::SetOption(snd::OptionForceNoSound, noSound ? 1 : 0);
        ASSERT_EQ(snd::Init(), 1); // the dummy driver's device opens
        const testxm::Song song = FastSong();
        snd::Module* module = snd::LoadModule(Save(song).c_str());
        ASSERT_NE(module, nullptr);
        snd::StartBackgroundPlay(0);
        const snd::PlayHandle handle = snd::PlayModule(module, false);
        const double pace = PaceOf(handle, song);
        // Wide enough for a loaded machine; a wrong rate or a stalled player is far off.
        EXPECT_GT(pace, 0.8) << (noSound ? "no-sound" : "device");
        EXPECT_LT(pace, 1.25) << (noSound ? "no-sound" : "device");
        snd::StopModule(handle);
        snd::StopBackgroundPlay();
        snd::FreeModule(module);
        snd::Close();
    }
}

TEST_F(Sound, NoUsableDeviceFailsInitAndOptionThirteenFallsBack) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
    snd::Startup();
    EXPECT_EQ(snd::Init(), 0);
    snd::SetOption(snd::OptionForceNoSound, 1);
    EXPECT_EQ(snd::Init(), 1);
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    const testxm::Song song = FastSong();
    snd::Module* module = snd::LoadModule(Save(song).c_str());
    snd::StartBackgroundPlay(0);
    const snd::PlayHandle handle = snd::PlayModule(module, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (StatusOf(handle).row < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(StatusOf(handle).row, 5u) << "the silent music still advances";
}

TEST_F(Sound, LostDeviceGoesOnSilentlyFromTheSameRow) {
    // The longest device buffer (about 190 ms at 44.1 kHz): a switch that
    // skipped what the device still held would leap many 10 ms rows.
    snd::SoundSetup setup = snd::DefaultSoundSetup();
    setup.bufferMs = snd::MaxBufferMs;
    snd::SetSoundSetup(setup);
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    testxm::Song song = FastSong();
    song.orders = {0, 1, 2, 3};
    const double rowMs = 2500.0 * song.speed / song.bpm;
    snd::Module* module = snd::LoadModule(Save(song).c_str());
    snd::StartBackgroundPlay(0);
    const snd::PlayHandle handle = snd::PlayModule(module, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::testing::internal::CaptureStderr();
    const auto rows = [&] {
        const snd::PlayStatus s = StatusOf(handle);
        return int(s.position) * song.rows + int(s.row);
    };
    // Song time heard since the loss against wall time since the loss. The
    // readings are ordered so that a reader held up by a busy machine only
    // ever sees the music behind its clock: the clock before the status at
    // the loss, the status before the clock afterwards.
    const auto lost = std::chrono::steady_clock::now();
    const int atLoss = rows();
    platform::sound::detail::SimulateDeviceLoss();
    const auto msSinceLoss = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lost)
            .count();
    };
    int heard = atLoss;
    double mostAhead = 0; // rows heard beyond the wall time since the loss
    while (heard - atLoss < 30 && msSinceLoss() < 3000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int now = rows();
        ASSERT_GE(now, heard) << "the music went back";
        heard = now;
        mostAhead = std::max(mostAhead, (heard - atLoss) - msSinceLoss() / rowMs);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(heard - atLoss, 30) << "still advancing after the loss";
    // One row for the labels' granularity, one for the no-sound output's lead.
    EXPECT_LE(mostAhead, 2.0) << "the switch skipped music the device had not played";
    EXPECT_EQ(err, "sound: the audio device was lost; the music goes on without sound output\n");
}

// ---- Pause and volume -----------------------------------------------------------------

TEST_F(Sound, PauseHoldsTheRowAndResumesFromItOnEveryRealTimeOutput) {
    for (const bool noSound : {true, false}) {
        SCOPED_TRACE(noSound ? "no-sound" : "device");
        snd::Startup();
        snd::SetOption(snd::OptionForceNoSound, noSound ? 1 : 0);
        ASSERT_EQ(snd::Init(), 1);
        testxm::Song song = FastSong();
        song.orders = {0, 1, 2, 3};
        snd::Module* module = snd::LoadModule(Save(song).c_str());
        snd::StartBackgroundPlay(0);
        const snd::PlayHandle handle = snd::PlayModule(module, false);
        const auto rows = [&] {
            const snd::PlayStatus st = StatusOf(handle);
            return int(st.position) * song.rows + int(st.row);
        };
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        snd::PauseModule(handle, true);
        EXPECT_TRUE(snd::ModulePaused());
        // What the device still held is heard out (a 40 ms buffer), then nothing moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const int held = rows();
        EXPECT_GT(held, 5) << "the music had played before the pause";
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(rows(), held) << "the music went on while paused";
        snd::PauseModule(handle, false);
        EXPECT_FALSE(snd::ModulePaused());
        const int resumed = rows();
        EXPECT_GE(resumed, held);
        EXPECT_LE(resumed, held + 2) << "the music jumped on resume";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_GT(rows(), held + 10) << "the music did not go on after the pause";
        snd::StopModule(handle);
        snd::StopBackgroundPlay();
        snd::FreeModule(module);
        snd::Close();
    }
}

TEST(SoundVolume, SamplesScaleByTenthsTowardZero) {
    const int16_t in[] = {32767, -32768, 1000, -1000, 9, -9, 0};
    struct Case {
        int steps;
        std::vector<int16_t> out;
    } cases[] = {
        {10, {32767, -32768, 1000, -1000, 9, -9, 0}},
        {5, {16383, -16384, 500, -500, 4, -4, 0}},
        {1, {3276, -3276, 100, -100, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> samples(std::begin(in), std::end(in));
        platform::sound::detail::ScaleToVolume(samples.data(), samples.size(), c.steps);
        EXPECT_EQ(samples, c.out) << c.steps;
    }
}

// The device is handed the music at the volume set; the status goes on as before.
TEST_F(Sound, VolumeScalesWhatTheDeviceIsHandedAndNothingElse) {
    std::mutex lock;
    int loudest = 0;
    platform::sound::detail::SetDeviceTap([&](const int16_t* samples, size_t frames) {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = 0; i < frames * snd::OutputChannels; ++i) {
            loudest = std::max(loudest, std::abs(int(samples[i])));
        }
    });
    const auto loudestSince = [&](int ms) {
        {
            std::lock_guard<std::mutex> hold(lock);
            loudest = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::lock_guard<std::mutex> hold(lock);
        return loudest;
    };
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    testxm::Song song = FastSong();
    song.orders = {0, 1, 2, 3};
    snd::Module* module = snd::LoadModule(Save(song).c_str());
    snd::StartBackgroundPlay(0);
    const snd::PlayHandle handle = snd::PlayModule(module, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int full = loudestSince(200);
    EXPECT_GT(full, 1000) << "the music is heard at full volume";
    snd::SetVolume(0);
    EXPECT_EQ(snd::Volume(), 0);
    loudestSince(100); // what was handed before the change
    EXPECT_EQ(loudestSince(200), 0) << "silent at volume 0";
    const int before = int(StatusOf(handle).row + StatusOf(handle).position * song.rows);
    snd::SetVolume(5);
    loudestSince(100);
    const int half = loudestSince(300);
    EXPECT_GT(half, 0);
    EXPECT_LE(half, full / 2 + 1) << "louder than half the full volume's peak";
    EXPECT_GT(int(StatusOf(handle).row + StatusOf(handle).position * song.rows), before + 10)
        << "the music stops with the sound";
    snd::SetVolume(99);
    EXPECT_EQ(snd::Volume(), snd::VolumeSteps) << "clamped";
    snd::StopModule(handle);
    snd::StopBackgroundPlay();
    snd::FreeModule(module);
    snd::Close();
    platform::sound::detail::SetDeviceTap({});
}

// ---- Hooks and shut-down -------------------------------------------------------------

TEST_F(Sound, ScriptedStatusReplacesTheRealOneUntilCleared) {
    std::vector<snd::PlayStatus> script = {{0, 0, 1, 0, 0}, {3, 4, 5, 0, 1}};
    size_t next = 0;
    snd::SetScriptedStatus([&] { return script[std::min(next++, script.size() - 1)]; });
    snd::PlayStatus s{};
    ASSERT_TRUE(snd::GetPlayStatus(0, &s)); // any handle, even without a library
    EXPECT_EQ(s.row, 1u);
    ASSERT_TRUE(snd::GetPlayStatus(7, &s));
    EXPECT_EQ(s.position, 3u);
    EXPECT_EQ(s.pattern, 4u);
    EXPECT_EQ(s.loopCount, 1u);
    snd::SetScriptedStatus({});
    EXPECT_FALSE(snd::GetPlayStatus(7, &s));
    EXPECT_EQ(s.position, 3u) << "left as it was";
}

TEST_F(Sound, ShutDownInAnyStateLeavesNothingRunning) {
    // Free a playing module, close with the player running, and close twice.
    snd::Startup();
    ASSERT_EQ(snd::Init(), 1);
    snd::Module* module = snd::LoadModule(Save(FastSong()).c_str());
    snd::StartBackgroundPlay(0);
    const snd::PlayHandle handle = snd::PlayModule(module, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    snd::FreeModule(module);
    snd::PlayStatus s{};
    EXPECT_TRUE(snd::GetPlayStatus(handle, &s)); // frozen, still readable
    snd::Close();
    snd::Close();
    EXPECT_FALSE(snd::GetPlayStatus(handle, &s));
    snd::StopBackgroundPlay();
}

} // namespace
