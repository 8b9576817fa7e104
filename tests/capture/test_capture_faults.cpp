// The capture's failures end loudly and leave nothing half-written: a full
// disk and a file-size limit, excerpts of every kind for every output, a show
// that does not end, outputs that nobody reads, INT, TERM and HUP mid-run,
// and the progress of an excerpt. ffmpeg is stood in for by a script that
// keeps the raw frames, so that the video's paths run without an encoder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh folder of this process for one test.
fs::path Folder(const std::string& name) {
    const fs::path dir =
        fs::path(testing::TempDir()) / ("capture-faults-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Removes this process's folders when the tests are done.
class CleanUp : public ::testing::Environment {
public:
    void TearDown() override {
        const std::string prefix = "capture-faults-" + std::to_string(getpid()) + "-";
        for (const auto& entry : fs::directory_iterator(testing::TempDir())) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                std::error_code ec;
                fs::remove_all(entry.path(), ec);
            }
        }
    }
};
[[maybe_unused]] ::testing::Environment* const TheCleanUp =
    ::testing::AddGlobalTestEnvironment(new CleanUp);

bool Empty(const fs::path& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec);
}

// " a b/c": what `dir` holds, sorted.
std::string Listing(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        names.push_back(entry.path().lexically_relative(dir).string());
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) {
        all += " " + name;
    }
    return all;
}

struct RunSetup {
    explicit RunSetup(fs::path at) : cwd(std::move(at)) {}
    fs::path cwd;                    // the capture runs here; its stderr goes to cwd/stderr.txt
    std::optional<rlim_t> fileLimit; // RLIMIT_FSIZE in bytes
    std::string tmpdir;              // TMPDIR, when not empty
    std::string ffmpegPids;          // FAKE_FFMPEG_PIDS, when not empty
    std::vector<std::string> data = {"--data", SANDGLASS_DEMO_DIR};
};

// One capture process, started with INT, TERM and HUP at their defaults
// (as from a terminal) and the stand-in ffmpeg first on PATH.
class CaptureProcess {
public:
    CaptureProcess(const std::vector<std::string>& args, const RunSetup& setup) : setup_(setup) {
        std::vector<std::string> all = {SANDGLASS_CAPTURE};
        all.insert(all.end(), setup.data.begin(), setup.data.end());
        all.insert(all.end(), args.begin(), args.end());
        std::vector<std::string> env = {"PATH=" + std::string(FAKE_FFMPEG_DIR) + ":" +
                                        (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")};
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "PATH=", 5) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0) {
                env.push_back(*e);
            }
        }
        if (!setup.tmpdir.empty()) {
            env.push_back("TMPDIR=" + setup.tmpdir);
        }
        if (!setup.ffmpegPids.empty()) {
            env.push_back("FAKE_FFMPEG_PIDS=" + setup.ffmpegPids);
        }
        std::vector<char*> argv, envp;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string err = (setup.cwd / "stderr.txt").string();
        pid_ = fork();
        if (pid_ == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) {
                std::signal(s, SIG_DFL);
            }
            if (setup.fileLimit) {
                const rlimit limit{*setup.fileLimit, *setup.fileLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(setup.cwd.c_str()) != 0) {
                _exit(127);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~CaptureProcess() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // Waits at most `limit`; then kills it (a hang) and returns false.
    bool Wait(std::chrono::seconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                waited_ = true;
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        waited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        return true;
    }
    int Code() const { return code_; }
    std::string Stderr() const { return ReadFile(setup_.cwd / "stderr.txt"); }

private:
    RunSetup setup_;
    pid_t pid_ = -1;
    bool waited_ = false;
    int code_ = -1;
};

struct Ended {
    bool inTime;
    int code;
    std::string err;
};

Ended RunCapture(const std::vector<std::string>& args, const RunSetup& setup,
                 std::chrono::seconds limit = 60s) {
    CaptureProcess run(args, setup);
    const bool inTime = run.Wait(limit);
    return {inTime, run.Code(), run.Stderr()};
}

constexpr size_t WavHeader = 44;
constexpr uint64_t FramesPerSecond = 48000;

uint64_t WavFrames(const fs::path& wav) {
    const uintmax_t size = fs::file_size(wav);
    return size < WavHeader ? 0 : (size - WavHeader) / 4;
}

uint32_t U32At(const std::string& bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A small disk: a 3 MiB tmpfs (needs root), unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        mounted_ =
            geteuid() == 0 &&
            std::system(
                ("mount -t tmpfs -o size=3m tmpfs '" + at.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            // Nothing to do in a destructor if it fails; the result is still read
            // (fortified builds warn about it).
            [[maybe_unused]] const int status =
                std::system(("umount '" + at_.string() + "'").c_str());
        }
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST(CaptureFaults, AFullDiskOrAFileSizeLimitExitsOneNamingTheFileAndRemovesIt) {
    struct Case {
        const char* name;
        const char* option;
        bool tmpfs; // else RLIMIT_FSIZE of `limit` bytes
        rlim_t limit;
        const char* reason;
    };
    // The WAV of the show is 32 MB, its trace 200 kB.
    const Case cases[] = {
        {"wav-tmpfs", "--wav", true, 0, "No space left on device"},
        {"trace-tmpfs", "--trace", true, 0, "No space left on device"},
        {"wav-fsize", "--wav", false, 3 << 20, "File too large"},
        {"trace-fsize", "--trace", false, 100000, "File too large"},
    };
    for (const Case& c : cases) {
        const fs::path dir = Folder(c.name);
        SmallDisk disk(dir / "disk");
        if (c.tmpfs && !disk.Mounted()) {
            std::printf("%s: no tmpfs mounted (not root); only the file-size limit is tried\n",
                        c.name);
            continue;
        }
        if (c.tmpfs) {
            // Nearly full from the start, so that the trace fills it too.
            std::ofstream(dir / "disk" / "ballast") << std::string(3000000, 'x');
        }
        RunSetup setup{dir};
        if (!c.tmpfs) {
            setup.fileLimit = c.limit;
        }
        const std::string given = "disk/out";
        const Ended run = RunCapture({c.option, given}, setup);
        ASSERT_TRUE(run.inTime) << c.name;
        EXPECT_EQ(run.code, 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("cannot write '" + given + "': " + c.reason), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_FALSE(fs::exists(dir / given)) << c.name << ": the partial file is removed";
    }
}

TEST(CaptureFaults, ExcerptsOfPassesAndTimesForTheWavAndTheVideo) {
    const fs::path dir = Folder("excerpts");
    const RunSetup setup{dir};
    const Ended whole = RunCapture({"--wav", "whole.wav"}, setup);
    ASSERT_EQ(whole.code, 0) << whole.err;
    const uint64_t wholeFrames = WavFrames(dir / "whole.wav");
    ASSERT_GT(wholeFrames, 160 * FramesPerSecond);

    struct Case {
        std::vector<std::string> range;
        double seconds; // the WAV's length
        double within;
    };
    const Case cases[] = {
        // Passes 100 to 159: 60 passes of 30 ms.
        {{"--from", "100", "--until", "159"}, 1.8, 0},
        {{"--from", "1:00", "--until", "61.5s"}, 1.5, 0},
        // A pass against a time: pass 100 begins at 3 s, with its picture.
        {{"--from", "100", "--until", "3.3s"}, 0.3, 0.035},
        {{"--from", "2:48"}, double(wholeFrames) / FramesPerSecond - 168, 0.001},
        // Past the end: to the end, with no wrap-around to pass 0.
        {{"--until", "4294967295"}, double(wholeFrames) / FramesPerSecond, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--wav", "x.wav"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const std::string what = c.range[0] + " " + c.range[1];
        const Ended run = RunCapture(args, setup);
        EXPECT_EQ(run.code, 0) << what << ": " << run.err;
        ASSERT_TRUE(fs::exists(dir / "x.wav")) << what;
        EXPECT_NEAR(double(WavFrames(dir / "x.wav")) / FramesPerSecond, c.seconds, c.within)
            << what;
        fs::remove(dir / "x.wav");
    }

    // The video through the stand-in: its raw stream counts the frames.
    const Ended video = RunCapture({"--video", "v.mp4", "--size", "320x240", "--fps", "30",
                                    "--from", "100", "--until", "159", "--escape-at", "200"},
                                   setup);
    ASSERT_EQ(video.code, 0) << video.err;
    EXPECT_EQ(fs::file_size(dir / "v.mp4"), 54u * 320 * 240 * 3 / 2)
        << "1.8 s at 30 frames a second, YUV 4:2:0";
    EXPECT_EQ(Listing(dir).find("v.mp4."), std::string::npos) << Listing(dir);
}

TEST(CaptureFaults, AnEmptyOrPastTheEndRangeIsAUsageErrorBeforeAnythingIsWritten) {
    const fs::path dir = Folder("ranges");
    const std::vector<std::string> ranges[] = {
        {"--from", "2:00", "--until", "1000"}, // 30 s is before 2:00
        {"--from", "5000", "--until", "4999"},
        {"--from", "1:00", "--until", "60s"},
        {"--until", "0s"},
        {"--from", "9:00"}, // the show lasts 2:49
        {"--from", "6000"},
    };
    for (const auto& range : ranges) {
        for (const char* output : {"--wav", "--video"}) {
            std::vector<std::string> args = {"--trace", "t.csv", output, "x.mp4"};
            args.insert(args.end(), range.begin(), range.end());
            const Ended run = RunCapture(args, RunSetup{dir});
            const std::string what = std::string(output) + " " + range[0] + " " + range[1];
            EXPECT_EQ(run.code, 2) << what << ": " << run.err;
            EXPECT_NE(
                run.err.find(range[0] == "--until" && range.size() == 2 ? "--until" : "--from"),
                std::string::npos)
                << what << ": " << run.err;
            EXPECT_TRUE(Listing(dir) == " stderr.txt") << what << ":" << Listing(dir);
        }
    }
}

TEST(CaptureFaults, AShowThatDoesNotEndAfterItsMusicEndsExitsOneAndKeepsNothing) {
    // One byte of damage: the song is 20 positions long, so position 22 never comes.
    const fs::path dir = Folder("stuck");
    fs::create_directories(dir / "data");
    for (const char* name : {"sandglas.xm", "sandglas.dat"}) {
        fs::copy_file(fs::path(SANDGLASS_DEMO_DIR) / name, dir / "data" / name);
    }
    {
        std::fstream xm(dir / "data" / "sandglas.xm",
                        std::ios::in | std::ios::out | std::ios::binary);
        xm.seekp(64); // the song length, 16 bits
        xm.put(char(20));
        xm.put(0);
    }
    RunSetup setup{dir};
    setup.data = {"--data", (dir / "data").string()};
    setup.fileLimit = 64 << 20; // the whole show's WAV is 32 MB; a run without end is not
    const auto start = std::chrono::steady_clock::now();
    const Ended run = RunCapture({"--wav", "x.wav", "--trace", "t.csv"}, setup, 120s);
    ASSERT_TRUE(run.inTime) << "the capture never ended";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("the show did not end: the music ended at 2:33"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
    EXPECT_FALSE(fs::exists(dir / "t.csv"));
}

TEST(CaptureFaults, OutputsThatCannotBeWrittenAreRefusedAtOnceByTheirGivenNames) {
    const fs::path dir = Folder("refused");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.mp4").c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--wav", "pipe"}, "cannot write 'pipe': no program reads this pipe"},
        {{"--trace", "pipe"}, "cannot write 'pipe': no program reads this pipe"},
        {{"--video", "pipe.mp4"}, "cannot write 'pipe.mp4': not a regular file"},
        {{"--video", "/nonexistent/dir/x.mp4"},
         "cannot write '/nonexistent/dir/x.mp4': No such file or directory"},
        {{"--wav", "missing/x.wav"}, "cannot write 'missing/x.wav': No such file or directory"},
    };
    for (const Case& c : cases) {
        const Ended run = RunCapture(c.args, RunSetup{dir}, 20s);
        ASSERT_TRUE(run.inTime) << c.args[1] << ": blocked";
        EXPECT_EQ(run.code, 1) << c.args[1];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(".audio.wav"), std::string::npos) << run.err;
        EXPECT_EQ(Listing(dir), " pipe pipe.mp4 stderr.txt");
    }
    // A pipe that a program reads takes the WAV, its sizes streamed as the largest.
    std::string read;
    std::thread reader([&] { read = ReadFile(dir / "pipe"); });
    const Ended piped = RunCapture({"--wav", "pipe", "--escape-at", "100"}, RunSetup{dir});
    reader.join();
    EXPECT_EQ(piped.code, 0) << piped.err;
    ASSERT_GT(read.size(), WavHeader);
    EXPECT_EQ(U32At(read, 4), 0xFFFFFFFFu);
    EXPECT_GE(read.size(), WavHeader + 3 * FramesPerSecond * 4) << "the first 100 passes";
}

// Data the capture cannot open for update, so that it makes its private copy:
// a read-only tmpfs for root, read-only modes for anyone else.
class ReadOnlyData {
public:
    explicit ReadOnlyData(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        if (geteuid() == 0) {
            mounted_ =
                std::system(("mount -t tmpfs -o size=8m tmpfs '" + at.string() + "' 2>/dev/null")
                                .c_str()) == 0;
            if (!mounted_) {
                return;
            }
        }
        for (const char* name : {"sandglas.xm", "sandglas.dat"}) {
            fs::copy_file(fs::path(SANDGLASS_DEMO_DIR) / name, at / name);
            fs::permissions(at / name, fs::perms::owner_read);
        }
        if (mounted_) {
            ok_ = std::system(("mount -o remount,ro '" + at.string() + "'").c_str()) == 0;
        } else {
            fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec);
            ok_ = true;
        }
    }
    ~ReadOnlyData() {
        if (mounted_) {
            // Nothing to do in a destructor if it fails; the result is still read
            // (fortified builds warn about it).
            [[maybe_unused]] const int status =
                std::system(("umount '" + at_.string() + "'").c_str());
        } else {
            std::error_code ec;
            fs::permissions(at_, fs::perms::owner_all, ec);
        }
    }
    bool Ok() const { return ok_; }

private:
    fs::path at_;
    bool mounted_ = false;
    bool ok_ = false;
};

bool Alive(pid_t pid) {
    return kill(pid, 0) == 0;
}

TEST(CaptureFaults, IntTermAndHupMidRunRemoveEveryOutputTheCopyAndFfmpeg) {
    const fs::path dir = Folder("signals");
    ReadOnlyData data(dir / "data");
    ASSERT_TRUE(data.Ok()) << "no read-only data folder";
    fs::create_directories(dir / "tmp");
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string name = strsignal(signalNumber);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        RunSetup setup{dir / "out"};
        setup.data = {"--data", (dir / "data").string()};
        setup.tmpdir = (dir / "tmp").string();
        setup.ffmpegPids = (dir / "ffmpeg-pids").string();
        fs::remove(setup.ffmpegPids);
        CaptureProcess run({"--frames", "frames", "--wav", "x.wav", "--trace", "t.csv", "--video",
                            "v.mp4", "--size", "320x240"},
                           setup);
        // Mid-run: frames written, the copy made, ffmpeg encoding.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end &&
               !(fs::exists(dir / "out" / "frames" / "frame-00005.png") &&
                 fs::exists(dir / "out" / "v.mp4.video.mp4"))) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(fs::exists(dir / "out" / "frames" / "frame-00005.png")) << name;
        EXPECT_FALSE(Empty(dir / "tmp")) << name << ": the private copy is in use";
        kill(run.Pid(), signalNumber);
        ASSERT_TRUE(run.Wait(30s)) << name;
        EXPECT_EQ(run.Code(), 128 + signalNumber) << name << ": " << run.Stderr();
        EXPECT_EQ(Listing(dir / "out"), " stderr.txt") << name;
        EXPECT_TRUE(Empty(dir / "tmp")) << name << ":" << Listing(dir / "tmp");
        std::ifstream pids(setup.ffmpegPids);
        for (pid_t pid = 0; pids >> pid;) {
            EXPECT_FALSE(Alive(pid)) << name << ": ffmpeg " << pid << " still runs";
        }
    }
}

struct Progress {
    int percent;
    unsigned position;
};

// The progress lines of a run whose standard error is a terminal.
std::vector<Progress> ProgressOnATerminal(const std::vector<std::string>& args,
                                          const fs::path& dir) {
    std::vector<std::string> all = {SANDGLASS_CAPTURE, "--data", SANDGLASS_DEMO_DIR};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // One processor: the frames' writer and the show take turns, so the
        // frames set the pace however many processors the machine has.
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                break;
            }
        }
        sched_setaffinity(0, sizeof set, &set);
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
    }
    close(terminal);
    waitpid(pid, nullptr, 0);
    std::vector<Progress> lines;
    const std::regex shown(R"(sandglass-capture: +(\d+)%, position +(\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), shown);
         it != std::sregex_iterator(); ++it) {
        lines.push_back({std::stoi((*it)[1]), unsigned(std::stoul((*it)[2]))});
    }
    return lines;
}

TEST(CaptureFaults, TheProgressOfAnExcerptCountsOnlyTheExcerpt) {
    // The excerpt's frames written too, doubled, so that it lasts long enough
    // for many lines.
    const fs::path dir = Folder("progress");
    const std::vector<Progress> lines =
        ProgressOnATerminal({"--wav", "x.wav", "--from", "2:00", "--until", "2:10", "--mode",
                             "640x400x16", "--frames", "frames", "--passes", "4000-4333"},
                            dir);
    ASSERT_GE(lines.size(), 5u);
    // A position lasts 7.68 s: 2:00 falls in position 15, 2:10 in position 16.
    bool early = false;
    for (const Progress& p : lines) {
        if (p.position < 15) {
            EXPECT_EQ(p.percent, 0) << "position " << p.position;
        } else if (p.position > 16) {
            EXPECT_EQ(p.percent, 100) << "position " << p.position;
        }
        early = early || (p.position >= 15 && p.percent > 0 && p.percent < 50);
    }
    EXPECT_TRUE(early) << "the excerpt's first half is shown as such";
    EXPECT_EQ(lines.back().percent, 100);
    EXPECT_TRUE(
        std::is_sorted(lines.begin(), lines.end(),
                       [](const Progress& a, const Progress& b) { return a.percent < b.percent; }));
}

} // namespace
