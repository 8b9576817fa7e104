// The player's cost: rendering through the FIFO in 1 ms chunks with row marks,
// as a ratio against libopenmpt reading the same module in large blocks.
#include <benchmark/benchmark.h>

#include <libopenmpt/libopenmpt.hpp>

#include <chrono>
#include <vector>

#include "platform/sound_core.h"
#include "tests/sound/xm_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

testxm::Song BenchSong() {
    testxm::Song song; // 64-row patterns, 120 ms rows, long enough for every run
    song.rows = 64;
    song.speed = 6;
    song.orders = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    return song;
}

void PlayerAgainstDirectRead(benchmark::State& state) {
    const std::vector<uint8_t> bytes = testxm::Write(BenchSong());
    const int rate = 48000;
    const size_t second = size_t(rate);
    double playerSeconds = 0;
    double directSeconds = 0;
    std::vector<int16_t> block(2 * 4096);
    for (auto _ : state) {
        openmpt::module direct(bytes);
        direct.ctl_set_integer("dither", 0);
        auto t0 = Clock::now();
        for (size_t done = 0; done < second;) {
            done += direct.read_interleaved_stereo(rate, 4096, block.data());
        }
        directSeconds += std::chrono::duration<double>(Clock::now() - t0).count();

        openmpt::module played(bytes);
        platform::sound::detail::Player player(rate, 8, 4096);
        player.PostPlay(&played, false, 1);
        player.ApplyCommands();
        t0 = Clock::now();
        for (size_t done = 0; done < second;) {
            player.Fill();
            done += player.Hand(block.data(), 4096);
        }
        playerSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["ratio"] = playerSeconds / directSeconds;
    state.counters["player_ms_per_s"] = 1000 * playerSeconds / double(state.iterations());
}
BENCHMARK(PlayerAgainstDirectRead)->Unit(benchmark::kMillisecond);

} // namespace
