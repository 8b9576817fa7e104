// The capture's speed, as multiples of real time: the whole show with a trace
// through the capture program pinned to one processor and to four (mean,
// lowest, highest of five runs), beside what it is made of, measured in the
// same runs: the music alone (the show's length rendered as the trace-only
// capture renders it, nearest interpolation, and as a WAV capture does, 8-tap)
// and the drawing alone (the run's own sum of drawing and presenting times).
// And the trace's picture hash against a memcpy of the picture.
#include <benchmark/benchmark.h>

#include <libopenmpt/libopenmpt.hpp>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sound_core.h"
#include "tools/capture/outputs.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// XXH3 of a 320 x 200 x 16 picture against copying it: "x_memcpy" is the
// hash's time over the copy's.
void PictureHashAgainstMemcpy(benchmark::State& state) {
    constexpr size_t Bytes = 128000;
    std::vector<uint8_t> picture(Bytes), copy(Bytes);
    for (size_t i = 0; i < Bytes; ++i) {
        picture[i] = uint8_t(i * 7 + 3);
    }
    double hash = 0, copied = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            benchmark::DoNotOptimize(capture::PictureHash(picture.data(), Bytes));
        }
        hash += Seconds(t0);
        t0 = Clock::now();
        for (int i = 0; i < 100; ++i) {
            std::memcpy(copy.data(), picture.data(), Bytes);
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        copied += Seconds(t0);
    }
    state.counters["x_memcpy"] = hash / copied;
    state.counters["GB_per_s"] = double(Bytes) * 100 * double(state.iterations()) / hash / 1e9;
}
BENCHMARK(PictureHashAgainstMemcpy);

struct Run {
    bool ok = false;
    double multiple = 0;       // the program's own "x real time"
    double showSeconds = 0;    // of show
    double drawingSeconds = 0; // drawing and presenting, all passes
};

// Pins the calling process to the first `cpus` processors it may run on.
void PinTo(int cpus) {
    cpu_set_t allowed, chosen;
    CPU_ZERO(&allowed);
    CPU_ZERO(&chosen);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof chosen, &chosen);
}

// The whole show through the capture program with a trace, on `cpus` processors.
Run Capture(int cpus) {
    const std::string err = "/tmp/bench-capture-" + std::to_string(getpid()) + ".txt";
    const std::string trace = "/tmp/bench-capture-" + std::to_string(getpid()) + ".csv";
    const pid_t child = fork();
    if (child == 0) {
        PinTo(cpus);
        if (!std::freopen(err.c_str(), "w", stderr)) {
            _exit(127);
        }
        execl(SANDGLASS_CAPTURE, SANDGLASS_CAPTURE, "--data", SANDGLASS_DEMO_DIR, "--trace",
              trace.c_str(), "--stats", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Run run;
    if (std::FILE* f = std::fopen(err.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            double real = 0;
            unsigned passes = 0;
            std::sscanf(line, " %u passes, %lf s of show in %lf s: %lf x real time", &passes,
                        &run.showSeconds, &real, &run.multiple);
            std::sscanf(line, " drawing and presenting in all: %lf s", &run.drawingSeconds);
        }
        std::fclose(f);
    }
    std::remove(err.c_str());
    std::remove(trace.c_str());
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.multiple > 0;
    return run;
}

// Seconds to render `showSeconds` of the show's music at 48 kHz through the
// player, in the capture's 1 ms pieces, with `interpolation`.
double MusicSeconds(double showSeconds, int interpolation) {
    std::ifstream in(std::string(SANDGLASS_DEMO_DIR) + "/sandglas.xm", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    openmpt::module module(bytes);
    platform::sound::detail::Player player(48000, interpolation, 4096);
    player.PostPlay(&module, false, 1);
    player.ApplyCommands();
    std::vector<int16_t> block(2 * 4096);
    const size_t frames = size_t(showSeconds * 48000);
    const auto start = Clock::now();
    for (size_t done = 0; done < frames;) {
        player.Fill();
        done += player.Hand(block.data(), 4096);
    }
    benchmark::DoNotOptimize(block.data());
    return Seconds(start);
}

void WholeShowCapture(benchmark::State& state) {
    const int cpus = int(state.range(0));
    double sum = 0, low = 1e9, high = 0, nearest = 0, eightTap = 0, drawing = 0;
    for (auto _ : state) {
        const Run run = Capture(cpus);
        if (!run.ok) {
            state.SkipWithError("the capture failed");
            return;
        }
        sum += run.multiple;
        low = std::min(low, run.multiple);
        high = std::max(high, run.multiple);
        drawing += run.showSeconds / run.drawingSeconds;
        nearest += run.showSeconds / MusicSeconds(run.showSeconds, 1);
        eightTap += run.showSeconds / MusicSeconds(run.showSeconds, 8);
    }
    const double n = double(state.iterations());
    state.counters["x_real_time"] = sum / n;
    state.counters["lowest"] = low;
    state.counters["highest"] = high;
    state.counters["music_x"] = nearest / n;
    state.counters["music_8tap_x"] = eightTap / n;
    state.counters["drawing_x"] = drawing / n;
}
BENCHMARK(WholeShowCapture)
    ->ArgNames({"cpus"})
    ->Arg(1)
    ->Arg(4)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
