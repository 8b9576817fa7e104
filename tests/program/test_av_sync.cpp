// Picture and sound in step, measured. On the desktop: the show in a private X
// server plays through SDL's pulseaudio driver into a private PulseAudio
// server's null sink at 48 kHz; the sink's monitor is recorded with
// CLOCK_MONOTONIC stamps and matched sample for sample with the music as the
// capture renders it; the show's timeline (SANDGLASS_TIMELINE) says when each
// picture reached the screen. The first picture of each row is compared with
// the moment that row starts to be heard. The server runs 0.1 % fast (under
// libfaketime), so that the rows walk through the 30 ms frame grid instead of
// meeting it at one phase: a show in step then gives offsets spread over
// 0..30 ms, with their median at 15. In the capture: every picture shows the
// row whose sound plays at that instant of its WAV.
#include <gtest/gtest.h>

#include <pulse/simple.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/program/av_sync.h"
#include "tests/program/x11_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const Title = "'Sandglass' by Brasswick";
constexpr double ShowSeconds = 33; // of show per buffer length: a frame's walk and then some
constexpr double MusicSeconds = 60;

int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

fs::path Scratch(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("av-sync-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

const avsync::Music& TheMusic() {
    static const avsync::Music music =
        avsync::RenderMusic(std::string(SANDGLASS_DEMO_DIR) + "/sandglas.xm", MusicSeconds);
    return music;
}

// A PulseAudio server of the test's own with a null sink "loop" at 48 kHz,
// running 0.1 % fast; gone with the object.
class SoundServer {
public:
    explicit SoundServer(const fs::path& dir) : dir_(dir) {
        const fs::path config = dir / "server.pa";
        std::ofstream(config) << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                              << (dir / "native").string() << "\n"
                              << "load-module module-null-sink sink_name=loop rate=48000 "
                                 "format=s16le channels=2\n"
                              << "set-default-sink loop\n";
        fs::create_directories(dir / "runtime");
        server_.emplace(std::vector<std::string>{"pulseaudio", "-n", "-F", config.string(),
                                                 "--system=false", "--exit-idle-time=-1",
                                                 "--daemonize=no", "--log-target=stderr"},
                        dir.string(),
                        std::vector<std::string>{"HOME=" + dir.string(),
                                                 "PULSE_RUNTIME_PATH=" + (dir / "runtime").string(),
                                                 "LD_PRELOAD=" FAKETIME_LIBRARY,
                                                 "FAKETIME=+0 x1.001"},
                        (dir / "server.log").string());
    }
    ~SoundServer() {
        if (server_) {
            server_->Stop(2s);
        }
    }
    std::string Address() const { return "unix:" + (dir_ / "native").string(); }
    std::string Log() const {
        std::ifstream in(dir_ / "server.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    fs::path dir_;
    std::optional<xtest::Child> server_;
};

// The sink's monitor, read 2 ms at a time on a thread of its own, each read
// stamped on arrival.
class Recorder {
public:
    // Waits up to 10 s for the server to take the stream; Ok() says whether it did.
    explicit Recorder(const std::string& server) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, avsync::Rate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = uint32_t(avsync::Rate / 500 * 4);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!stream_ && std::chrono::steady_clock::now() < end) {
            int error = 0;
            stream_ = pa_simple_new(server.c_str(), "av-sync test", PA_STREAM_RECORD,
                                    "loop.monitor", "monitor", &spec, nullptr, &attr, &error);
            if (!stream_) {
                std::this_thread::sleep_for(100ms);
            }
        }
        if (stream_) {
            thread_ = std::thread([this] { Loop(); });
        }
    }
    ~Recorder() { Stop(); }
    bool Ok() const { return stream_ != nullptr; }
    void Stop() {
        quit_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (stream_) {
            pa_simple_free(stream_);
            stream_ = nullptr;
        }
    }
    std::vector<int16_t> samples; // interleaved stereo
    std::vector<std::pair<double, double>>
        stamps; // frames after a read, its arrival (ns from the first)
    int64_t firstNs = 0;

private:
    void Loop() {
        std::vector<int16_t> block(avsync::Rate / 500 * 2);
        while (!quit_) {
            int error = 0;
            if (pa_simple_read(stream_, block.data(), block.size() * sizeof(int16_t), &error) < 0) {
                return;
            }
            const int64_t now = MonotonicNs();
            if (stamps.empty()) {
                firstNs = now;
            }
            samples.insert(samples.end(), block.begin(), block.end());
            stamps.emplace_back(double(samples.size() / 2), double(now - firstNs));
        }
    }
    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> quit_{false};
};

// The timeline: the first picture of each (position, row), in ns.
std::map<std::pair<uint32_t, uint32_t>, int64_t> FirstPictures(const fs::path& file,
                                                               size_t* lines) {
    std::map<std::pair<uint32_t, uint32_t>, int64_t> first;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line); // the header
    *lines = 0;
    while (std::getline(in, line)) {
        long long ns = 0;
        unsigned pass = 0, position = 0, row = 0;
        if (std::sscanf(line.c_str(), "%lld,%u,%u,%u", &ns, &pass, &position, &row) == 4) {
            ++*lines;
            first.emplace(std::pair{position, row}, ns); // the first one stays
        }
    }
    return first;
}

class DesktopAvSync : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        for (const char* v : {"PULSE_SERVER", "SDL_AUDIODRIVER", "SANDGLASS_AUDIO",
                              "SANDGLASS_TIMELINE", "SANDGLASS_AV_OFFSET_MS"}) {
            unsetenv(v); // the show's own come from the test alone
        }
    }
};

TEST_P(DesktopAvSync, EachRowsFirstPictureComesWithinAFrameOfItsSound) {
    const int bufferMs = GetParam();
    const fs::path dir = Scratch("desktop-" + std::to_string(bufferMs));
    SCOPED_TRACE("the servers' and the show's logs and the timeline are in " + dir.string());
    ASSERT_TRUE(fs::exists(FAKETIME_LIBRARY)) << FAKETIME_LIBRARY << " is missing (libfaketime)";
    ASSERT_FALSE(TheMusic().rows.empty()) << "the reference music did not render";
    SoundServer sound(dir);
    Recorder recorder(sound.Address());
    ASSERT_TRUE(recorder.Ok()) << "the sound server did not start: " << sound.Log();
    xtest::XServer x(1024, 768);
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";

    const fs::path timeline = dir / "timeline.csv";
    xtest::Child show(
        {SANDGLASS_PROGRAM}, SANDGLASS_DEMO_DIR,
        {"DISPLAY=" + x.Name(), "HOME=" + dir.string(), "PULSE_SERVER=" + sound.Address(),
         "SDL_AUDIODRIVER=pulseaudio",
         "SANDGLASS_AUDIO=rate=48000,interpolation=8,buffer=" + std::to_string(bufferMs),
         "SANDGLASS_TIMELINE=" + timeline.string()},
        (dir / "show.log").string());
    const Window config = x.FindWindow(Title, 20s, show.Pid());
    ASSERT_NE(config, 0u) << "no configuration window";
    std::this_thread::sleep_for(500ms); // mapped is not yet ready for keys
    x.Focus(config);
    ASSERT_TRUE(x.Keys({"Return"}));
    // The show's pictures, then ShowSeconds of them.
    const auto end = std::chrono::steady_clock::now() + 20s;
    size_t lines = 0;
    while (lines == 0 && std::chrono::steady_clock::now() < end && show.Running()) {
        std::this_thread::sleep_for(200ms);
        FirstPictures(timeline, &lines);
    }
    ASSERT_GT(lines, 0u) << "the show drew nothing in 20 s";
    std::this_thread::sleep_for(std::chrono::duration<double>(ShowSeconds));
    ASSERT_TRUE(show.Running()) << "the show ended early";
    show.Stop(2s);
    recorder.Stop();
    const auto first = FirstPictures(timeline, &lines);

    const avsync::Music& music = TheMusic();
    const std::vector<avsync::Match> matches = avsync::Align(recorder.samples, music.samples);
    ASSERT_GT(matches.size(), 200u) << "the recording hardly matches the music";
    const avsync::Line arrival = avsync::LowerEnvelope(recorder.stamps);
    std::vector<double> offsets;
    for (size_t i = 1; i < music.rows.size(); ++i) { // row 0 shows before any sound
        const avsync::RowStart& r = music.rows[i];
        const auto picture = first.find({r.position, r.row});
        int64_t offset = 0;
        uint64_t distance = 0;
        if (picture == first.end() || !avsync::OffsetNear(matches, r.frame, &offset, &distance) ||
            distance > avsync::Rate) {
            continue; // not shown yet, or no sound near it to place it by
        }
        const double heardNs =
            double(recorder.firstNs) + arrival.At(double(int64_t(r.frame) + offset));
        offsets.push_back((double(picture->second) - heardNs) / 1e6);
    }
    const avsync::Spread s = avsync::SpreadOf(offsets);
    std::printf("buffer %d ms: the first picture of a row comes %.1f ms after its sound "
                "(5..95 %%: %.1f..%.1f) over %zu rows; %zu pieces matched\n",
                bufferMs, s.median, s.p5, s.p95, s.count, matches.size());
    ASSERT_GE(s.count, 150u) << "too few rows placed";
    EXPECT_NEAR(s.median - 15, 0, 10) << "median offset " << s.median << " ms";
    EXPECT_GE(s.p5 - 15, -25) << "5 % at " << s.p5 << " ms";
    EXPECT_LE(s.p95 - 15, 25) << "95 % at " << s.p95 << " ms";
    if (!HasFailure()) {
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, DesktopAvSync, testing::Values(10, 40, 100),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "ms";
                         });

// The capture's clock is virtual: every picture is drawn for the row that
// plays in its WAV at the instant the picture is shown. Each picture takes
// 10 ms to draw, so that the instant it is shown lies between row starts.
TEST(CaptureAvSync, EveryPictureShowsTheRowItsWavPlaysThen) {
    constexpr int DrawMs = 10;
    const fs::path dir = Scratch("capture");
    const fs::path wav = dir / "show.wav", trace = dir / "trace.csv";
    xtest::Child capture({SANDGLASS_CAPTURE, "--data", SANDGLASS_DEMO_DIR, "--wav", wav.string(),
                          "--trace", trace.string(), "--until", "40s", "--draw-ms",
                          std::to_string(DrawMs)},
                         dir.string(), {}, (dir / "capture.log").string());
    ASSERT_EQ(capture.Wait(120s), 0);
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    const avsync::Music& music = TheMusic();
    const std::vector<avsync::Match> matches = avsync::Align(samples, music.samples);
    ASSERT_GT(matches.size(), 300u);
    // The WAV is the music after the silence before the play: one offset throughout.
    const int64_t playStart = matches.front().offset;
    for (const avsync::Match& m : matches) {
        ASSERT_EQ(m.offset, playStart) << "at WAV frame " << m.at;
    }
    std::ifstream lines(trace);
    std::string line;
    std::getline(lines, line);
    size_t compared = 0, wrong = 0;
    while (std::getline(lines, line)) {
        unsigned pass = 0, ms = 0, position = 0, row = 0;
        int drawn = 0;
        if (std::sscanf(line.c_str(), "%u,%u,%u,%u,%d", &pass, &ms, &position, &row, &drawn) != 5 ||
            !drawn) {
            continue;
        }
        // The WAV starts with the music's player, within the first virtual
        // millisecond (the first slot is at 30 ms), and a picture is shown
        // DrawMs and a few clock reads after its slot: between WAV frames
        // (ms + DrawMs - 1) * 48 and (ms + DrawMs) * 48, away from the row
        // starts, which meet the slots' grid.
        const int64_t last = (int64_t(ms) + DrawMs) * avsync::Rate / 1000 + 2 - playStart;
        const int64_t earliest = last - 2 - avsync::Rate / 1000;
        if (earliest < 0 || uint64_t(last) >= music.samples.size() / 2) {
            continue;
        }
        const avsync::RowStart* at = music.RowAt(uint64_t(earliest));
        const avsync::RowStart* after = music.RowAt(uint64_t(last));
        if (at == nullptr) {
            continue;
        }
        ++compared;
        const auto shows = [&](const avsync::RowStart* r) {
            return r->position == position && r->row == row;
        };
        if (!shows(at) && !shows(after)) {
            ADD_FAILURE_AT(__FILE__, __LINE__)
                << "pass " << pass << " at " << ms << " ms shows " << position << "/" << row
                << ", the WAV plays " << at->position << "/" << at->row;
            if (++wrong > 5) {
                break;
            }
        }
    }
    EXPECT_GT(compared, 1000u);
    if (!HasFailure()) {
        fs::remove_all(dir);
    }
}

} // namespace
