// The capture's speed: the interleaved hash against hashing one picture at a
// time (speedups), and the whole show through the capture program with a trace,
// with 1 and 4 hash workers and with 1 worker on one processor, as the
// program's own multiple of real time (mean, lowest, highest of five runs),
// and as a ratio to the same capture without a trace, run alternately with it.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/capture/outputs.h"

namespace {

// Sixteen pictures hashed one at a time, four at a time, and in batches of
// the processor's width (16 with AVX-512): "speedup4" and "speedup_wide" are
// the one-at-a-time time over each.
void HashBatchesAgainstOne(benchmark::State& state) {
    constexpr size_t Count = 16, Bytes = 128000;
    std::vector<std::vector<uint8_t>> pictures(Count, std::vector<uint8_t>(Bytes));
    const void* pointers[Count];
    for (size_t p = 0; p < Count; ++p) {
        for (size_t i = 0; i < Bytes; ++i) {
            pictures[p][i] = uint8_t(i * 7 + p);
        }
        pointers[p] = pictures[p].data();
    }
    const size_t width = capture::Fnv1a64BatchWidth();
    using Clock = std::chrono::steady_clock;
    double one = 0, four = 0, wide = 0;
    uint64_t hashes[Count];
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const void* p : pointers) {
            benchmark::DoNotOptimize(capture::Fnv1a64(p, Bytes));
        }
        auto t1 = Clock::now();
        for (size_t p = 0; p < Count; p += 4) {
            capture::Fnv1a64Batch(pointers + p, 4, Bytes, hashes + p);
        }
        benchmark::DoNotOptimize(hashes);
        auto t2 = Clock::now();
        for (size_t p = 0; p < Count; p += width) {
            capture::Fnv1a64Batch(pointers + p, width, Bytes, hashes + p);
        }
        benchmark::DoNotOptimize(hashes);
        auto t3 = Clock::now();
        one += std::chrono::duration<double>(t1 - t0).count();
        four += std::chrono::duration<double>(t2 - t1).count();
        wide += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["width"] = double(width);
    state.counters["speedup4"] = one / four;
    state.counters["speedup_wide"] = one / wide;
}
BENCHMARK(HashBatchesAgainstOne);

// Runs the capture of the whole show, with a trace when `workers` > 0; returns
// its own figure of "x real time", or 0 on failure. `oneCpu`: pinned to the
// first allowed processor.
double CaptureMultiple(int workers, bool oneCpu) {
    const std::string err = "/tmp/bench-capture-" + std::to_string(getpid()) + ".txt";
    const std::string trace = "/tmp/bench-capture-" + std::to_string(getpid()) + ".csv";
    const pid_t child = fork();
    if (child == 0) {
        if (oneCpu) {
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
        }
        if (!std::freopen(err.c_str(), "w", stderr)) {
            _exit(127);
        }
        const std::string w = std::to_string(workers);
        if (workers > 0) {
            execl(SANDGLASS_CAPTURE, SANDGLASS_CAPTURE, "--data", SANDGLASS_DEMO_DIR, "--trace",
                  trace.c_str(), "--workers", w.c_str(), "--stats", static_cast<char*>(nullptr));
        } else {
            execl(SANDGLASS_CAPTURE, SANDGLASS_CAPTURE, "--data", SANDGLASS_DEMO_DIR, "--stats",
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    double multiple = 0;
    if (std::FILE* f = std::fopen(err.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            double seconds = 0, real = 0, x = 0;
            unsigned passes = 0;
            if (std::sscanf(line, " %u passes, %lf s of show in %lf s: %lf x real time", &passes,
                            &seconds, &real, &x) == 4) {
                multiple = x;
            }
        }
        std::fclose(f);
    }
    std::remove(err.c_str());
    std::remove(trace.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? multiple : 0;
}

void WholeShowCapture(benchmark::State& state) {
    const int workers = int(state.range(0));
    const bool oneCpu = state.range(1) != 0;
    double sum = 0, low = 1e9, high = 0, reference = 0;
    for (auto _ : state) {
        const double plain = CaptureMultiple(0, oneCpu);
        const double x = CaptureMultiple(workers, oneCpu);
        reference += plain;
        if (x <= 0 || plain <= 0) {
            state.SkipWithError("the capture failed");
            return;
        }
        sum += x;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    state.counters["x_real_time"] = sum / double(state.iterations());
    state.counters["lowest"] = low;
    state.counters["highest"] = high;
    // The trace's cost: 1 when hashing is wholly off the show's path.
    state.counters["of_no_trace"] = sum / reference;
}
BENCHMARK(WholeShowCapture)
    ->ArgNames({"workers", "one_cpu"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
