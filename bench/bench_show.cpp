// The cost of one drawn frame of each part, as a multiple of copying one
// 320x200x16 frame with memcpy, measured in the same process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "demo/ball_cloud.h"
#include "demo/part1.h"
#include "demo/part2.h"
#include "demo/part3.h"
#include "demo/part4.h"
#include "demo/part5.h"
#include "framework/display_state.h"
#include "framework/globals.h"
#include "framework/shared_state.h"

namespace {

// Four frames of storage; SetUpShow hands out the first as FrameBuffer and the second as
// SecondFrameBuffer.
std::vector<uint16_t> Frames(4 * FramePixelCount);

void SetUpShow() {
    // The library may enter a benchmark function several times while it settles the iteration
    // count, and the benchmarks share this setup, so it runs once per process.
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    BuildTrigTables();
    PartOneTables();
    PartThreeTables();
    PartFourTables();
    PartFiveTables();
    Library = nullptr; // black pictures, drawn in full like opaque art
    LoadPartOne();
    LoadPartTwo();
    LoadPartThree();
    LoadPartFour();
    LoadPartFive();
    // These pointers stay valid because Frames is never resized.
    FrameBuffer = Frames.data();
    SecondFrameBuffer = Frames.data() + FramePixelCount;
}

// Seconds per memcpy of one frame, timed once.
double FrameCopySeconds() {
    // The first call runs the 20000 copies; later calls return the stored result, so all parts are
    // divided by the same reference.
    static const double seconds = [] {
        std::vector<uint16_t> a(FramePixelCount, 1), b(FramePixelCount);
        constexpr int Rounds = 20000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Rounds; ++i) {
            // 128000 bytes is 320 x 200 pixels of 2 bytes.
            std::memcpy(b.data(), a.data(), 128000);
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               Rounds;
    }();
    return seconds;
}

// Setup and the reference copy come before the clock starts, or the first benchmark to run would
// be charged for them.
template <typename Draw> void RunFrames(benchmark::State& state, Draw draw) {
    SetUpShow();
    const double reference = FrameCopySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(Frames.data());
        benchmark::ClobberMemory();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With 1000 draws in 0.05 s and a copy of 5 us, this gives 50 / 5 = 10.
    state.counters["x_memcpy"] = seconds / double(state.iterations()) / reference;
}

// The baseline in absolute time. Its counter is 1 by definition, not measured.
void FrameCopy(benchmark::State& state) {
    std::vector<uint16_t> a(FramePixelCount, 1), b(FramePixelCount);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), 128000);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["x_memcpy"] = 1.0;
}

void PartOneCredits(benchmark::State& state) {
    // Globals set before the timed loop, on each entry.
    CreditSlots[1].NamePhase = 90;
    CreditSlots[1].NameY = 100;
    CreditSlots[1].LabelX = 160;
    CreditSlots[1].ShadowX = 100;
    RunFrames(state, [] { DrawPartOne(3, 10); });
}

void PartTwoGreets(benchmark::State& state) {
    RunFrames(state, [] { DrawPartTwo(6, 40); });
}

void PartThreeTunnel(benchmark::State& state) {
    TunnelZoom = 3.0f;
    RunFrames(state, [] { DrawPartThree(); });
}

void PartFourCloud(benchmark::State& state) {
    TvY = 145;
    RunFrames(state, [] {
        // Advances the phase on every draw, so the timing averages over many phases instead of one
        // fixed picture. It is not reset between entries.
        ++SpinPhase;
        // The background goes first, so that the later draws land on top of it.
        DrawBulgeBackground();
        DrawBallCloud(512);
        DrawTvInset();
        DrawTelevision();
    });
}

void PartFiveSprite(benchmark::State& state) {
    RunFrames(state, [] { DrawPartFive(18, 10); });
}

} // namespace

BENCHMARK(FrameCopy);
BENCHMARK(PartOneCredits);
BENCHMARK(PartTwoGreets);
BENCHMARK(PartThreeTunnel);
BENCHMARK(PartFourCloud);
BENCHMARK(PartFiveSprite);
