// The whole show through the capture program, checked through its trace, its
// frames and its audio: the timeline's ends, determinism, the MMX path, the
// doubled and interlaced modes, 5-5-5 surfaces, a slow machine, Escape.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "tools/capture/images.h"

namespace {

namespace fs = std::filesystem;

// One data row of the trace. The hash belongs to the picture of a drawn pass, so it stays empty
// when drawn is 0; the slow-machine test checks that the two agree.
struct TraceLine {
    uint32_t pass, ms, position, row;
    int drawn;
    std::string hash;
};

// What a test can examine after one run. The trace is kept both as raw text, for comparing two
// runs byte for byte, and parsed, for checking single columns. An exit code of -1 means that no
// normal exit was seen. The folder stays on disk after the run, so frames can still be loaded from
// it.
struct CaptureRun {
    int exitCode = -1;
    std::string stderrText;
    std::string traceText;
    std::vector<TraceLine> trace;
    fs::path dir;
};

// Binary mode keeps the bytes of PNG, WAV and MP4 files as they are. A file that cannot be opened
// reads as an empty string without an error, which is how a run that left no trace reaches
// Capture's parser.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Makes a string one literal word for the shell. A quote inside it has to close the quoting, add
// an escaped quote and open it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs the capture with `args` (plus --trace) in a fresh folder named `name`.
CaptureRun Capture(const std::string& name, const std::vector<std::string>& args) {
    CaptureRun run;
    // Test cases run as separate processes, perhaps at once: folders per process.
    run.dir = fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-" + name);
    // Starts from an empty folder, so a trace seen later was written by this run, even when a test
    // reuses a name. Whatever a caller puts in this folder beforehand is lost, so prepared files
    // belong in a folder of another name.
    fs::remove_all(run.dir);
    fs::create_directories(run.dir);
    std::string command = Quote(SANDGLASS_CAPTURE) + " --data " + Quote(SANDGLASS_DEMO_DIR) +
                          " --trace " + Quote((run.dir / "trace.csv").string());
    for (const std::string& a : args) {
        command += " " + Quote(a);
    }
    command += " 2>" + Quote((run.dir / "stderr.txt").string());
    // The result is a wait status, not an exit code, and has to be unpacked with the wait macros.
    // Anything but a normal exit becomes -1, which matches none of the codes the tests expect.
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.stderrText = ReadFile(run.dir / "stderr.txt");
    run.traceText = ReadFile(run.dir / "trace.csv");
    std::istringstream in(run.traceText);
    std::string line;
    // The header is checked when a first line was read or when the run succeeded. A failed run
    // without a trace skips the check, so tests of usage errors do not fail here, while a
    // successful run with an empty trace does.
    if (std::getline(in, line) || run.exitCode == 0) {
        EXPECT_EQ(line, "pass,ms,position,row,drawn,xxh3") << name;
    }
    while (std::getline(in, line)) {
        TraceLine t{};
        // Room for the 16 characters that the scan below may store, plus the terminating zero.
        // Zeroed for each line, so a row without a hash leaves an empty string.
        char hash[17] = {};
        const int n = std::sscanf(line.c_str(), "%u,%u,%u,%u,%d,%16s", &t.pass, &t.ms, &t.position,
                                  &t.row, &t.drawn, hash);
        // A pass that was not drawn ends at its last comma, so five fields are read; a drawn one
        // gives six.
        EXPECT_GE(n, 5) << name << ": " << line;
        t.hash = hash;
        run.trace.push_back(t);
    }
    return run;
}

// Removes this process's capture folders when the tests are done.
class CleanUp : public ::testing::Environment {
public:
    void TearDown() override {
        // The dash after the process id matters: without it, process 12 would also match
        // capture-123-whole and delete the folder of another process that may still be running.
        const std::string prefix = "capture-" + std::to_string(getpid()) + "-";
        for (const auto& entry : fs::directory_iterator(testing::TempDir())) {
            // Searching backwards from position 0 can match at the start of the name alone, so
            // this is a starts-with test.
            if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                fs::remove_all(entry.path());
            }
        }
    }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const TheCleanUp =
    ::testing::AddGlobalTestEnvironment(new CleanUp);

// The default whole-show run, shared by the tests that only read it.
const CaptureRun& WholeShow() {
    // Runs the show at the first call in this process and keeps the result until the process ends,
    // so the returned reference stays valid. Failures recorded while parsing it count against
    // whichever test called first.
    static const CaptureRun run = Capture("whole", {});
    return run;
}

// The show reaches position 22 after 22 patterns of 64 rows at 120 ms a row.
constexpr double ShowMs = 22 * 64 * 120.0;

TEST(CaptureShow, WholeShowRunsPositionsZeroToTwentyTwoAndExitsZero) {
    const CaptureRun& run = WholeShow();
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    ASSERT_FALSE(run.trace.empty());
    uint32_t expectPosition = 0;
    for (size_t i = 0; i < run.trace.size(); ++i) {
        const TraceLine& t = run.trace[i];
        ASSERT_EQ(t.pass, i);
        // expectPosition holds the position of the pass before, so a pass may stay there or move
        // on by one. Going back, or from 4 straight to 6, fails.
        ASSERT_TRUE(t.position == expectPosition || t.position == expectPosition + 1)
            << "pass " << t.pass << " jumps from position " << expectPosition << " to "
            << t.position;
        expectPosition = t.position;
    }
    EXPECT_EQ(run.trace.back().position, 22u);
    // Positions do not fall along the trace, as the loop has shown, so if the last pass but one is
    // not at 22, no earlier one is either.
    EXPECT_NE(run.trace[run.trace.size() - 2].position, 22u)
        << "the show ends at the first pass at 22";
    // 22 x 64 x 120 ms is 168960 ms, which at 30 ms a pass makes 5632 passes; one percent allows
    // about 56 more or fewer.
    const double expected = ShowMs / 30.0;
    EXPECT_NEAR(double(run.trace.size()), expected, expected * 0.01);
}

TEST(CaptureShow, WithoutDrawingCostEveryPassDrawsOnTheThirtyMillisecondGrid) {
    const CaptureRun& run = WholeShow();
    for (const TraceLine& t : run.trace) {
        ASSERT_EQ(t.drawn, 1) << "pass " << t.pass;
        ASSERT_EQ(t.hash.size(), 16u) << "pass " << t.pass;
        // The time is that of the end of the pass: pass 0 is at 30 ms and pass 99 at 3000 ms.
        ASSERT_EQ(t.ms, 30 * (t.pass + 1)) << "pass " << t.pass;
    }
}

TEST(CaptureShow, TwoRunsAndTheMmxPathGiveIdenticalTraces) {
    const CaptureRun again = Capture("again", {});
    // Comparing the whole text covers the timing columns and the picture hash of each pass at
    // once.
    EXPECT_EQ(again.traceText, WholeShow().traceText);
    // Asked after the first comparison, so a processor without MMX still has its determinism
    // checked before the test is marked as skipped.
    if (!platform::CpuHasMmx()) {
        GTEST_SKIP() << "no MMX on this processor";
    }
    const CaptureRun mmx = Capture("mmx", {"--mmx"});
    EXPECT_EQ(mmx.exitCode, 0);
    EXPECT_EQ(mmx.traceText, WholeShow().traceText);
}

// An image as rows of three bytes a pixel with no padding between rows. At relies on coordinates
// inside the picture: in one 320 wide, pixel (2, 1) starts at byte (320 + 2) * 3 = 966.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

Picture LoadPng(const fs::path& path) {
    Picture p;
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
        // Records the failure but does not stop the calling test, which gets a picture of size 0 x
        // 0. Tests should therefore assert the size before they ask for pixels.
        ADD_FAILURE() << "cannot load " << path << ": " << SDL_GetError();
        return p;
    }
    // A PNG may load in one of several pixel formats. This one puts red, green and blue in that
    // byte order in memory, as the comparisons expect.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    p.width = rgb->w;
    p.height = rgb->h;
    p.rgb.resize(size_t(p.width) * p.height * 3);
    // Copied row by row because a surface's pitch may exceed width * 3, while the rows of a
    // Picture follow each other directly.
    for (int y = 0; y < p.height; ++y) {
        std::memcpy(&p.rgb[size_t(y) * p.width * 3],
                    static_cast<uint8_t*>(rgb->pixels) + y * rgb->pitch, size_t(p.width) * 3);
    }
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(loaded);
    return p;
}

// Passes in part one's tunnel, part three and part four, where frames are busy.
const char* const SomePasses = "1000,2300,4000";
// The same passes as in SomePasses, as numbers. Change both together, or the tests look for frames
// that were not asked for.
const uint32_t PassList[] = {1000, 2300, 4000};

// A capture that also writes the frames of SomePasses, into its own folder.
CaptureRun CaptureFrames(const std::string& name, std::vector<std::string> args) {
    // Has to spell the folder exactly as Capture does, because FramePng later looks for frames
    // under run.dir. Just the path is built here: Capture would delete a folder made now, so
    // creating it is left to the capture program.
    const fs::path frames = fs::path(testing::TempDir()) /
                            ("capture-" + std::to_string(getpid()) + "-" + name) / "frames";
    args.insert(args.end(), {"--frames", frames.string(), "--passes", SomePasses});
    return Capture(name, args);
}

fs::path FramePng(const CaptureRun& run, uint32_t pass) {
    char name[32];
    // The pass is padded with zeros to five digits: pass 1000 is frame-01000.png.
    std::snprintf(name, sizeof name, "frame-%05u.png", pass);
    return run.dir / "frames" / name;
}

TEST(CaptureShow, DoubledModesShowThePicturesDoubledAndInterlacedLeavesOddRowsBlack) {
    const CaptureRun plain = CaptureFrames("plain", {});
    const CaptureRun doubled = CaptureFrames("doubled", {"--mode", "640x400x16"});
    const CaptureRun interlaced = CaptureFrames("interlaced", {"--mode", "640x400x16 interlaced"});
    EXPECT_EQ(doubled.traceText, plain.traceText)
        << "the picture handed over does not depend on the mode";
    for (uint32_t pass : PassList) {
        const Picture small = LoadPng(FramePng(plain, pass));
        const Picture big = LoadPng(FramePng(doubled, pass));
        const Picture half = LoadPng(FramePng(interlaced, pass));
        ASSERT_EQ(small.width, 320);
        ASSERT_EQ(small.height, 200);
        ASSERT_EQ(big.width, 640);
        ASSERT_EQ(big.height, 400);
        ASSERT_EQ(half.width, 640);
        // Differences are counted and checked once per pass; an assertion for each pixel could
        // print up to 256000 failures for one bad frame.
        int wrong = 0, lit = 0, oddLit = 0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                // Halving both coordinates with integer division maps each 2 x 2 block to one
                // source pixel: (4, 2), (5, 2), (4, 3) and (5, 3) all come from (2, 1).
                const uint8_t* s = small.At(x / 2, y / 2);
                wrong += std::memcmp(big.At(x, y), s, 3) != 0;
                if (y % 2 == 0) {
                    wrong += std::memcmp(half.At(x, y), s, 3) != 0;
                } else {
                    // The bitwise or binds tighter than the conditional, so a pixel counts once if
                    // at least one of its channels is not zero.
                    oddLit += half.At(x, y)[0] | half.At(x, y)[1] | half.At(x, y)[2] ? 1 : 0;
                }
                // Counts pixels of the doubled size, so the 1000 asked for below stand for 250 lit
                // pixels of the small picture. Without this check, black frames would pass the
                // comparisons.
                lit += s[0] | s[1] | s[2] ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "pass " << pass;
        EXPECT_EQ(oddLit, 0) << "pass " << pass << ": interlaced odd rows must stay black";
        EXPECT_GT(lit, 1000) << "pass " << pass << " is black: a poor fixture";
    }
}

// Widens 5 bits to 8 so that both ends of the range are reached: 0 stays 0, 31 gives 248 | 7 =
// 255, and 16 gives 128 | 4 = 132. The argument must be at most 31.
uint8_t Expand5(uint32_t v) {
    return uint8_t((v << 3) | (v >> 2));
}

// The same for 6 bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130. The argument must be at
// most 63.
uint8_t Expand6(uint32_t v) {
    return uint8_t((v << 2) | (v >> 4));
}

// The PNGs (written on their own threads) hold exactly the pictures that the
// raw frames hold, each channel widened by repeating its high bits; a frame
// that cannot be written fails the run and names its file.
TEST(CaptureShow, PngFramesHoldTheRawPicturesAndAFailedOneIsReported) {
    // Escape at 4001 ends the run just after the last wanted frame, pass 4000, instead of playing
    // the show to its end.
    const CaptureRun png = CaptureFrames("png", {"--escape-at", "4001"});
    const CaptureRun raw = CaptureFrames("raw", {"--raw", "--escape-at", "4001"});
    ASSERT_EQ(png.exitCode, 0) << png.stderrText;
    ASSERT_EQ(raw.exitCode, 0) << raw.stderrText;
    for (uint32_t pass : PassList) {
        const Picture p = LoadPng(FramePng(png, pass));
        fs::path rawPath = FramePng(raw, pass);
        const std::string bytes = ReadFile(rawPath.replace_extension(".raw"));
        // A raw frame is two bytes a pixel and nothing else, so 320 x 200 makes 128000 bytes. A
        // header or padding would fail here, before the pixels are read at wrong offsets.
        ASSERT_EQ(p.width * p.height * 2, int(bytes.size())) << "pass " << pass;
        int wrong = 0;
        for (int i = 0; i < p.width * p.height; ++i) {
            // The low byte comes first. The casts to uint8_t keep a byte above 127 from being
            // sign-extended into the other bits. Bytes 00 F8 give 0xF800: red 31, green 0, blue 0,
            // so the PNG must hold 255, 0, 0.
            const uint32_t v = uint8_t(bytes[size_t(2 * i)]) | uint8_t(bytes[size_t(2 * i + 1)])
                                                                   << 8;
            const uint8_t* got = &p.rgb[size_t(i) * 3];
            wrong += got[0] != Expand5(v >> 11) || got[1] != Expand6((v >> 5) & 63) ||
                     got[2] != Expand5(v & 31);
        }
        EXPECT_EQ(wrong, 0) << "pass " << pass;
    }
    // A folder where frame 1000 should go: that file cannot be written.
    const fs::path frames =
        fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-blocked-frames");
    // A directory cannot be opened as a file for writing whoever runs the test, whereas a
    // read-only file would not stop the superuser. The frames folder lies outside the run's own
    // folder, which Capture empties first.
    fs::create_directories(frames / "frame-01000.png");
    const CaptureRun blocked = Capture(
        "blocked", {"--frames", frames.string(), "--passes", SomePasses, "--escape-at", "1001"});
    EXPECT_EQ(blocked.exitCode, 1) << blocked.stderrText;
    EXPECT_NE(blocked.stderrText.find("cannot write '" + (frames / "frame-01000.png").string()),
              std::string::npos)
        << blocked.stderrText;
    EXPECT_TRUE(fs::is_directory(frames / "frame-01000.png")) << "not a file of ours";
}

TEST(CaptureShow, Rgb555SurfacesHoldTheSamePicturesConverted) {
    const CaptureRun plain = CaptureFrames("565", {});
    const CaptureRun rgb555 = CaptureFrames("555", {"--rgb555"});
    // The hashes have to agree although the surfaces hold different pixels, so the trace must not
    // depend on the surface format.
    EXPECT_EQ(rgb555.traceText, plain.traceText);
    for (uint32_t pass : PassList) {
        const Picture a = LoadPng(FramePng(plain, pass));
        const Picture b = LoadPng(FramePng(rgb555, pass));
        ASSERT_EQ(a.rgb.size(), b.rgb.size());
        int wrong = 0;
        for (size_t i = 0; i < a.rgb.size(); i += 3) {
            // The top six bits of an expanded value are the original: 45 expands to 182, and 182
            // >> 2 is 45 again. Dropping its lowest bit gives 22, which the 5-5-5 frame must show
            // as 181. Red and blue have five bits in both formats and must match exactly.
            const uint32_t g6 = a.rgb[i + 1] >> 2; // the 5-6-5 green, back from its expansion
            wrong += b.rgb[i] != a.rgb[i] || b.rgb[i + 2] != a.rgb[i + 2] ||
                     b.rgb[i + 1] != Expand5(g6 >> 1);
        }
        EXPECT_EQ(wrong, 0) << "pass " << pass;
    }
}

TEST(CaptureShow, ASlowMachineSkipsTwoPassesOfThreeAndStillEndsAtTwentyTwo) {
    const CaptureRun run = Capture("slow", {"--draw-ms", "75"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GT(run.trace.size(), 10u);
    EXPECT_EQ(run.trace.back().position, 22u);
    // 75 ms of drawing: two late calls return 0, the third waits for 90 ms.
    // Each part starts its pacing afresh, so a run of skips may end early there.
    int skipped = 0, shortRuns = 0;
    // Time of the last drawn pass. Together with the count of skips since then it tells a full
    // pattern, two skips and a drawing, from one cut short.
    uint32_t lastDrawnMs = 0;
    for (const TraceLine& t : run.trace) {
        ASSERT_EQ(t.hash.empty(), t.drawn == 0) << "pass " << t.pass;
        if (!t.drawn) {
            ++skipped;
            ASSERT_LE(skipped, 2) << "pass " << t.pass;
            continue;
        }
        // Pass 0 has no drawn pass before it to measure from, so it counts neither as a full
        // pattern nor as a short one.
        if (t.pass > 0 && skipped == 2) {
            // Two skipped passes and the drawn one make three steps of 30 ms.
            EXPECT_EQ(t.ms - lastDrawnMs, 90u) << "pass " << t.pass;
        } else if (t.pass > 0) {
            ++shortRuns;
        }
        skipped = 0;
        lastDrawnMs = t.ms;
    }
    EXPECT_LE(shortRuns, 5) << "only the five parts' starts may shorten the pattern";
    // The music sets the pace, not the drawing: the show lasts as long.
    EXPECT_NEAR(double(run.trace.back().ms), double(WholeShow().trace.back().ms), 100.0);
}

TEST(CaptureShow, EscapeBeforePassHundredAbortsWithTheBoxAndExitZero) {
    // An abort by the user is a normal end for the tool, so the exit code stays 0 and the show's
    // message is looked for on the error stream instead.
    const CaptureRun run = Capture("escape", {"--escape-at", "100"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.stderrText.find("User interruption: Demonstration aborted, darn it..."),
              std::string::npos)
        << run.stderrText;
    EXPECT_EQ(run.trace.size(), 100u) << "passes 0 to 99 return; pass 100 aborts";
}

TEST(CaptureShow, TheWavLastsAsLongAsTheRunAndIsNotSilentAndTheTraceIsTheTraceOnlyRunsOne) {
    const fs::path wav =
        fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-wav.wav");
    // The WAV lies beside the run's folder, but its name has the same prefix, so CleanUp removes
    // it too if an assertion ends this test before its last line.
    const CaptureRun run = Capture("wav", {"--wav", wav.string()});
    EXPECT_EQ(run.exitCode, 0);
    // A trace alone renders the music with the cheapest interpolation; its
    // timeline must be the heard music's, pass for pass.
    EXPECT_EQ(run.traceText, WholeShow().traceText);
    const std::string bytes = ReadFile(wav);
    ASSERT_GT(bytes.size(), 44u);
    // A plain WAV header takes 44 bytes, and a frame is two channels of 16 bits, so 4 bytes. At
    // 48000 frames a second, 192000 bytes of sound last one second.
    const size_t frames = (bytes.size() - 44) / 4;
    const double seconds = double(frames) / 48000.0;
    // The tolerance of 60 ms is two passes.
    EXPECT_NEAR(seconds * 1000.0, double(run.trace.back().ms), 60.0);
    double sum = 0;
    // WAV samples are little-endian, so reading them in place relies on a processor of the same
    // byte order.
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    for (size_t i = 0; i < frames * 2; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    // The root mean square as a fraction of full scale. The limit of 0.02 is about 655 out of
    // 32768, so a file of zeros or of faint noise does not pass as music.
    const double rms = std::sqrt(sum / double(frames * 2)) / 32768.0;
    EXPECT_GT(rms, 0.02);
    fs::remove(wav);
}

TEST(CaptureShow, ExitCodesOfTheTool) {
    // The show's own code (1 at its end) is reported, not returned.
    const CaptureRun stats = Capture("stats", {"--escape-at", "9999", "--stats"});
    // Pass 9999 lies well beyond the roughly 5632 passes of the show, so the show ends by itself.
    // That gives both its own exit code and the note about the unreached Escape.
    EXPECT_EQ(stats.exitCode, 0) << stats.stderrText;
    EXPECT_NE(stats.stderrText.find("the show's own exit code: 1"), std::string::npos)
        << stats.stderrText;
    EXPECT_NE(stats.stderrText.find("--escape-at 9999 was not reached"), std::string::npos)
        << stats.stderrText;
    // An output that cannot be written: 1, and said so.
    const CaptureRun full = Capture("full", {"--wav", "/dev/full", "--escape-at", "30"});
    // On Linux /dev/full opens normally and then refuses each write as if the disk were full, so
    // this covers errors while writing, not errors while opening.
    EXPECT_EQ(full.exitCode, 1) << full.stderrText;
    EXPECT_NE(full.stderrText.find("cannot write '/dev/full'"), std::string::npos)
        << full.stderrText;
    // A bad option, a bad value, options that do not go together: 2, one
    // line that says so, and nothing written.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--video", "x.mp4", "--size", "640x481"}, {"--raw"}}) {
        // The cases in turn: an unknown name, a size that is refused, and --raw without the
        // --frames it applies to. They share one folder name, which is harmless because Capture
        // empties the folder each time.
        const CaptureRun run = Capture("bad-option", bad);
        EXPECT_EQ(run.exitCode, 2) << bad[0] << ": " << run.stderrText;
        EXPECT_EQ(run.stderrText.rfind("sandglass-capture: ", 0), 0u) << run.stderrText;
        // One newline in the whole text means one complete line, with no usage text after it.
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1)
            << run.stderrText;
        EXPECT_FALSE(fs::exists(run.dir / "trace.csv")) << bad[0];
    }
    // A mode that is not in the list: a usage error, and nothing kept.
    const CaptureRun mode = Capture("mode", {"--mode", "800x600x16"});
    EXPECT_EQ(mode.exitCode, 2) << mode.stderrText;
    EXPECT_NE(mode.stderrText.find("'640x480x16 interlaced'"), std::string::npos)
        << "the modes are listed: " << mode.stderrText;
    EXPECT_FALSE(fs::exists(mode.dir / "trace.csv"));
    // A folder without the data: 1 before the show, naming the folder and --data.
    const fs::path empty =
        fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-nodata");
    fs::create_directories(empty);
    // Built by hand because Capture passes the real demo folder as --data. The error text goes
    // into the same folder, which therefore holds a file, but none of the show's data.
    const std::string command = Quote(SANDGLASS_CAPTURE) + " --data " + Quote(empty.string()) +
                                " 2>" + Quote((empty / "stderr.txt").string());
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    const std::string said = ReadFile(empty / "stderr.txt");
    EXPECT_NE(said.find(empty.string()), std::string::npos) << said;
    EXPECT_NE(said.find("--data DIR"), std::string::npos) << said;
}

TEST(CaptureShow, TheWindowOptionDrawsTheConfigurationWindowOrFailsNamingItsFile) {
    // Escape at pass 0 ends the show at once, as the window's picture is what matters here. The
    // file name is relative on purpose.
    const CaptureRun run = Capture("window", {"--window", "window.png", "--escape-at", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    // Relative to where it was started, not the data folder the show runs in.
    const std::string png = ReadFile(fs::current_path() / "window.png");
    // Removed before the assertions, so a failing one does not leave the file behind; CleanUp
    // looks in the temporary folder and would not find it here.
    fs::remove(fs::current_path() / "window.png");
    // A PNG begins with an 8-byte signature, then a chunk length and type of 4 bytes each, then
    // width and height of 4 bytes each. The height thus ends at byte 24, and the two sizes start
    // at 16 and 20.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Reads four bytes with the highest first, as PNG stores numbers: 00 00 02 80 gives 640.
    const auto word = [&png](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) {
            v = v << 8 | uint8_t(png[at + i]);
        }
        return v;
    };
    EXPECT_GT(word(16), 400u) << "the window's width";
    EXPECT_GT(word(20), 200u) << "the window's height";

    const CaptureRun bad = Capture("window-bad", {"--window", "/nonexistent/dir/w.png"});
    EXPECT_EQ(bad.exitCode, 1) << bad.stderrText;
    EXPECT_NE(bad.stderrText.find("cannot write '/nonexistent/dir/w.png'"), std::string::npos)
        << bad.stderrText;
    EXPECT_TRUE(bad.trace.empty()) << "the show did not start";
}

TEST(CaptureShow, StatsNameThePartsTheShowRuns) {
    const CaptureRun run = Capture("parts", {"--stats"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    // Part one runs until the first pass that sees position 5 at row 32 or later.
    size_t partOne = 0;
    // Stops at the index of that pass, or at the trace's size if there is none. The size is tested
    // first, so the index stays in range.
    while (partOne < run.trace.size() &&
           !(run.trace[partOne].position >= 5 && run.trace[partOne].row >= 32)) {
        ++partOne;
    }
    char line[64];
    // The pass found still belongs to part one, and indices start at 0: index 1400 would mean 1401
    // passes. The spaces and the width of 6 must match the tool's table exactly.
    std::snprintf(line, sizeof line, "part one   %6zu passes", partOne + 1);
    EXPECT_NE(run.stderrText.find(line), std::string::npos) << run.stderrText;
    for (const char* part : {"part two ", "part three", "part four", "part five"}) {
        EXPECT_NE(run.stderrText.find(part), std::string::npos) << part;
    }
}

TEST(CaptureShow, WithoutDataHereTheInstalledReadOnlyDataIsUsedThroughACopy) {
    // An installed layout: bin/ and share/sandglass/demo/ read-only, run elsewhere.
    const fs::path root =
        fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-installed");
    const fs::path demo = root / "share" / "sandglass" / "demo";
    fs::create_directories(root / "bin");
    fs::create_directories(demo);
    fs::create_directories(root / "elsewhere");
    fs::create_directories(root / "tmp");
    // The program is copied so that it runs from inside the made-up tree, next to its share
    // folder; started from its build location it would not be tested as installed.
    fs::copy_file(SANDGLASS_CAPTURE, root / "bin" / "sandglass-capture");
    for (const char* name : {"sandglas.xm", "sandglas.dat"}) {
        fs::copy_file(fs::path(SANDGLASS_DEMO_DIR) / name, demo / name);
        fs::permissions(demo / name, fs::perms::owner_read | fs::perms::group_read);
    }
    // Done after the files are in, because without write permission the folder takes no new ones.
    // The execute bit stays, since files in a folder cannot be opened without it.
    fs::permissions(demo, fs::perms::owner_read | fs::perms::owner_exec);
    // TMPDIR is set for this one command, so the program's temporary copy lands in a folder that
    // holds nothing else and can be checked for leftovers. No --data is given, which makes the
    // program look for the data itself.
    const std::string command = "cd " + Quote((root / "elsewhere").string()) +
                                " && TMPDIR=" + Quote((root / "tmp").string()) + " " +
                                Quote((root / "bin" / "sandglass-capture").string()) +
                                " --escape-at 20 2>" + Quote((root / "stderr.txt").string());
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << ReadFile(root / "stderr.txt");
    EXPECT_EQ(ReadFile(root / "stderr.txt").find("Error loading"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(root / "tmp")) << "the private copy is removed";
    // Gives back write permission; without it CleanUp could not delete the files in this folder.
    // The checks above are EXPECTs, so this line is reached even when one of them fails.
    fs::permissions(demo, fs::perms::owner_all);
}

// The boxes of an MP4 file at the top level, in order.
std::vector<std::string> Mp4Boxes(const std::string& bytes) {
    std::vector<std::string> boxes;
    // A box header takes 8 bytes, a size and a four-letter type, so the walk ends when fewer
    // remain.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        // The size is big-endian and includes the header, so adding it leads to the next box: a
        // first box of 32 bytes puts the second at offset 32. The first byte is widened before its
        // shift, as 24 places could overflow an int.
        const uint64_t size = uint64_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        boxes.push_back(bytes.substr(at + 4, 4));
        // In MP4, size 0 means up to the end of the file and size 1 means that a 64-bit size
        // follows. The walk does not step over either: it keeps the type and stops, and with 0 it
        // would otherwise loop forever.
        if (size < 8) {
            break;
        }
        at += size_t(size);
    }
    return boxes;
}

TEST(CaptureShow, AVideoExcerptStreamsWithItsIndexFirst) {
    // A missing program gives a non-zero status from the shell, so the test is skipped there
    // instead of failing.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const fs::path video =
        fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-video.mp4");
    // Both ends of the excerpt count, so 100 to 159 is 60 passes; Escape at 200 comes after the
    // last of them.
    const CaptureRun run =
        Capture("video", {"--video", video.string(), "--size", "320x240", "--fps", "30", "--from",
                          "100", "--until", "159", "--escape-at", "200"});
    EXPECT_EQ(run.exitCode, 0) << run.stderrText;
    const std::string bytes = ReadFile(video);
    ASSERT_GT(bytes.size(), 1000u);
    const std::vector<std::string> boxes = Mp4Boxes(bytes);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    // With moov, the index, ahead of the media data in mdat, a player can start before it has the
    // whole file.
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin()) << "the index comes first";
    EXPECT_FALSE(fs::exists(video.string() + ".video.mp4")) << "the temporary stream is removed";
    EXPECT_FALSE(fs::exists(video.string() + ".audio.wav")) << "the temporary audio is removed";
    if (std::system("ffprobe -version >/dev/null 2>&1") == 0) {
        // 60 passes of 30 ms at 30 frames a second: 1.8 s, 54 frames.
        const std::string probe = "ffprobe -v error -select_streams v:0 -count_frames "
                                  "-show_entries stream=nb_read_frames,width,height -of csv=p=0 " +
                                  Quote(video.string()) + " >" +
                                  Quote((run.dir / "probe.txt").string());
        ASSERT_EQ(std::system(probe.c_str()), 0);
        EXPECT_EQ(ReadFile(run.dir / "probe.txt"), "320,240,54\n");
    }
    fs::remove(video);
}

// The first frame of `video` as RGB bytes, converted by ffmpeg with `filter`.
std::vector<uint8_t> FirstFrame(const fs::path& video, const std::string& filter,
                                const fs::path& scratch) {
    // The option -y lets ffmpeg overwrite the scratch file, which the caller uses for two videos
    // in turn. The result has no header: a 640 x 480 frame is 921600 bytes.
    const std::string command = "ffmpeg -v error -y -i " + Quote(video.string()) +
                                " -frames:v 1 -vf " + Quote(filter) +
                                " -f rawvideo -pix_fmt rgb24 " + Quote(scratch.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = ReadFile(scratch);
    return {bytes.begin(), bytes.end()};
}

// What ffprobe says of the video stream's colours: range, matrix, transfer, primaries.
std::string ColourTags(const fs::path& video, const fs::path& scratch) {
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries "
                                "stream=color_range,color_space,color_transfer,color_primaries "
                                "-of csv=p=0 " +
                                Quote(video.string()) + " >" + Quote(scratch.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(scratch);
}

// Pass 1000's picture as the first frame of a 640 x 480 video, against its PNG
// scaled as the capture scales it: --lossless decodes to it exactly; the
// default video is tagged BT.709 and, converted back by that matrix, keeps
// the colours within 2 levels wherever the picture is flat around a pixel
// (the 4:2:0 colour planes blur edges); at --crf 0 no coding error adds to it.
TEST(CaptureShow, VideosKeepThePicturesColoursLosslessExactlyElseTaggedBt709) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const fs::path dir =
        fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-colours");
    fs::create_directories(dir);
    // Pass 4050 (part four) holds large flat areas of several colours.
    const std::vector<std::string> excerpt = {"--size", "640x480", "--fps", "30",          "--from",
                                              "4050",   "--until", "4050",  "--escape-at", "4052"};
    // Records pass 4050 alone, as a video and as a PNG from the same run, so picture and video can
    // be compared. The given options come first and the shared excerpt after them.
    auto video = [&](const std::string& name, std::vector<std::string> args) {
        args.insert(args.end(), excerpt.begin(), excerpt.end());
        args.insert(args.end(), {"--video", (dir / (name + ".mp4")).string(), "--frames",
                                 (dir / name).string(), "--passes", "4050"});
        const CaptureRun run = Capture(name, args);
        EXPECT_EQ(run.exitCode, 0) << run.stderrText;
        return run;
    };
    video("lossless", {"--lossless"});
    video("crf0", {"--crf", "0"});

    const Picture png = LoadPng(dir / "lossless" / "frame-04050.png");
    capture::RgbImage picture{png.width, png.height, png.rgb};
    // The capture's own scaler makes the expected frame, so a difference found below comes from
    // the colour conversion or the coding, not from another way of scaling.
    const capture::SharpScaler scaler(png.width, png.height, 640, 480);
    std::vector<uint8_t> expected(640 * 480 * 3);
    scaler.Scale(picture, expected.data());

    // The gbr matrix at full range means that the video stores RGB itself. No conversion to luma
    // and chroma takes place, so no rounding can stand in the way of an exact match.
    EXPECT_EQ(ColourTags(dir / "lossless.mp4", dir / "tags.txt"), "pc,gbr,bt709,bt709\n");
    const std::vector<uint8_t> exact =
        FirstFrame(dir / "lossless.mp4", "format=rgb24", dir / "frame.rgb");
    // Compared inside EXPECT_TRUE so that a failure prints one sentence and not the bytes of two
    // frames.
    EXPECT_TRUE(exact == expected) << "the lossless frame differs from the picture";

    EXPECT_EQ(ColourTags(dir / "crf0.mp4", dir / "tags.txt"), "tv,bt709,bt709,bt709\n");
    // The matrix and the range are named here so that the conversion back does not depend on
    // ffmpeg's defaults. The two flags make it round more exactly, so the converter's own error
    // does not use up the tolerance.
    const std::vector<uint8_t> decoded = FirstFrame(
        dir / "crf0.mp4",
        "scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int,format=rgb24",
        dir / "frame.rgb");
    ASSERT_EQ(decoded.size(), expected.size());
    // Flat: the same colour 4 pixels around, the reach of the chroma filters.
    constexpr int Reach = 4;
    int flat = 0, off = 0, worst = 0;
    // Staying 4 pixels away from the borders keeps the 9 x 9 square around each pixel inside the
    // frame.
    for (int y = Reach; y < 480 - Reach; ++y) {
        for (int x = Reach; x < 640 - Reach; ++x) {
            const uint8_t* centre = &expected[(size_t(y) * 640 + x) * 3];
            bool same = true;
            // Both loops also test same, so the search ends at the first pixel that differs from
            // the centre.
            for (int dy = -Reach; dy <= Reach && same; ++dy) {
                for (int dx = -Reach; dx <= Reach && same; ++dx) {
                    same =
                        std::memcmp(&expected[(size_t(y + dy) * 640 + x + dx) * 3], centre, 3) == 0;
                }
            }
            if (!same) {
                continue;
            }
            ++flat;
            for (int c = 0; c < 3; ++c) {
                // Widened to int before subtracting, as a difference of bytes can be negative.
                const int d = std::abs(int(decoded[(size_t(y) * 640 + x) * 3 + c]) - centre[c]);
                worst = std::max(worst, d);
                // Counts channels, not pixels: one bad pixel can add up to 3.
                off += d > 2;
            }
        }
    }
    // At least a tenth of the 307200 pixels, 30720, must be flat, or the colour check would rest
    // on too few of them.
    EXPECT_GT(flat, 640 * 480 / 10) << "too little of the picture is flat: a poor fixture";
    EXPECT_EQ(off, 0) << "largest difference " << worst << " levels over " << flat
                      << " flat pixels";
}

TEST(CaptureShow, AVideoThatCannotBeWrittenExitsOneAndLeavesNothing) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // The folder in this path is not created by the test, so the video has nowhere to go.
    const fs::path video = fs::path(testing::TempDir()) /
                           ("capture-" + std::to_string(getpid()) + "-missing") / "x.mp4";
    const CaptureRun run = Capture("novideo", {"--video", video.string(), "--escape-at", "10"});
    EXPECT_EQ(run.exitCode, 1) << run.stderrText;
    EXPECT_FALSE(fs::exists(video));
    EXPECT_FALSE(fs::exists(video.string() + ".video.mp4"));
    // The run's own folder does exist and the trace could be written there, so its absence shows
    // that a failed run also takes back its other outputs.
    EXPECT_FALSE(fs::exists(run.dir / "trace.csv")) << "the outputs begun are removed";
}

} // namespace
