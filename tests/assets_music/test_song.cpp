// The show's module: its shape as libopenmpt loads it, its timing against the show's clock,
// its levels when rendered, and the click-free shape of its instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <libopenmpt/libopenmpt.hpp>
#include <vector>

#include "tools/assets/music/music.h"
#include "tools/assets/music/song.h"

namespace {

constexpr double RowSeconds = 0.12; // speed 6 at 125 BPM
constexpr int SampleRate = 48000;

const std::vector<uint8_t>& Bytes() {
    static const std::vector<uint8_t> bytes = BuildSandglassModule();
    return bytes;
}

// The whole song rendered once at libopenmpt's default mixing, with the order of every frame.
struct Render {
    std::vector<float> left, right;
    std::vector<int> order;
    std::vector<int> row;
};

const Render& Rendered() {
    static const Render render = [] {
        Render r;
        openmpt::module mod(Bytes());
        constexpr size_t Chunk = 240; // 5 ms: the order is read between chunks
        std::vector<float> l(Chunk), rr(Chunk);
        for (;;) {
            const int order = mod.get_current_order();
            const int row = mod.get_current_row();
            const size_t n = mod.read(SampleRate, Chunk, l.data(), rr.data());
            if (n == 0) {
                break;
            }
            r.left.insert(r.left.end(), l.begin(), l.begin() + static_cast<long>(n));
            r.right.insert(r.right.end(), rr.begin(), rr.begin() + static_cast<long>(n));
            r.order.insert(r.order.end(), n, order);
            r.row.insert(r.row.end(), n, row);
        }
        return r;
    }();
    return render;
}

// RMS of both channels over the frames of `order` whose row lies in [rowFrom, rowTo).
double Rms(int order, int rowFrom = 0, int rowTo = 256) {
    const Render& r = Rendered();
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < r.left.size(); ++i) {
        if (r.order[i] == order && r.row[i] >= rowFrom && r.row[i] < rowTo) {
            sum += r.left[i] * r.left[i] + r.right[i] * r.right[i];
            n += 2;
        }
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

TEST(Song, LoadsWithTheShapeTheShowExpects) {
    EXPECT_EQ(BuildSandglassModule(), Bytes()) << "two builds differ";
    openmpt::module mod(Bytes());
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(mod.get_num_subsongs(), 1);
    EXPECT_EQ(mod.get_num_channels(), 8);
    EXPECT_EQ(mod.get_current_speed(), 6);
    EXPECT_EQ(mod.get_current_tempo(), 125);
    ASSERT_EQ(mod.get_num_orders(), song::OrderCount);
    int rows = 0;
    for (int o = 0; o < song::OrderCount; ++o) {
        const int p = mod.get_order_pattern(o);
        ASSERT_LT(p, mod.get_num_patterns()) << "order " << o;
        const int n = mod.get_pattern_num_rows(p);
        EXPECT_EQ(n, o == song::OrderCount - 1 ? song::LastOrderRows : 64) << "order " << o;
        rows += n;
    }
    EXPECT_NEAR(mod.get_duration_seconds(), rows * RowSeconds, RowSeconds);
    EXPECT_NEAR(mod.get_duration_seconds(), 22 * 7.68 + song::LastOrderRows * RowSeconds,
                RowSeconds);
    // Every instrument arrives with its sample: a misaligned header loses the samples.
    const int instruments = mod.get_num_instruments();
    EXPECT_EQ(instruments, static_cast<int>(song::Sandglass().instruments.size()));
    EXPECT_EQ(mod.get_num_samples(), instruments);
    for (const std::string& name : mod.get_sample_names()) {
        EXPECT_FALSE(name.empty());
    }
}

// The show's clock is the order and row: nothing in the song may jump, break, loop, delay or
// change the speed, and the global volume is only slid down during the fade and reset after it.
TEST(Song, NoCellBendsTheTimeline) {
    const xm::Module m = song::Sandglass();
    for (size_t o = 0; o < m.orders.size(); ++o) {
        const xm::Pattern& p = m.patterns[m.orders[o]];
        for (size_t i = 0; i < p.cells.size(); ++i) {
            const xm::Cell& c = p.cells[i];
            const size_t row = i / static_cast<size_t>(m.channels);
            EXPECT_TRUE(c.effect != 0xB && c.effect != 0xD && c.effect != 0xF)
                << "order " << o << " row " << row;
            const bool loopOrDelay =
                c.effect == 0xE &&
                ((c.param >> 4) == 0x6 || (c.param >> 4) == 0xE || (c.param >> 4) == 0xD);
            EXPECT_FALSE(loopOrDelay) << "order " << o << " row " << row;
            if (c.effect == 17) {
                EXPECT_EQ(o, 15u) << "global volume slide outside the fade";
            }
        }
    }
}

TEST(Song, RenderedPeaksStayWellBelowFullScale) {
    const Render& r = Rendered();
    float peak = 0.0f;
    for (size_t i = 0; i < r.left.size(); ++i) {
        peak = std::max({peak, std::fabs(r.left[i]), std::fabs(r.right[i])});
    }
    EXPECT_LT(peak, 0.8f);
    EXPECT_GT(peak, 0.2f); // and the song is not needlessly quiet
}

TEST(Song, EveryOrderIsAudibleExceptTheClosingRest) {
    for (int o = 0; o < song::OrderCount - 1; ++o) {
        EXPECT_GT(Rms(o), 0.02) << "order " << o;
    }
    EXPECT_LT(Rms(song::OrderCount - 1), 0.005) << "the show ends on a rest";
}

// The sections contrast where the screen does: a quiet title, the groove louder than the
// breakdown, the fade falling through order 15 and the finale back at full strength.
TEST(Song, LevelsFollowTheShow) {
    EXPECT_LT(Rms(0), 0.5 * Rms(2));
    EXPECT_LT(Rms(0, 0, 4), Rms(0, 16, 48));   // the title swells in ...
    EXPECT_LT(Rms(0, 60, 64), Rms(0, 16, 48)); // ... and fades out
    EXPECT_LT(Rms(6), Rms(2));
    EXPECT_LT(Rms(15, 48, 64), 0.6 * Rms(15, 0, 16));
    EXPECT_GT(Rms(16), 1.5 * Rms(15, 48, 64));
}

// Click-free instruments: one-shots start and end at zero; a loop's seam is no larger a step
// than the waveform makes anywhere inside it; looped voices start from silence.
TEST(Song, InstrumentsStartEndAndLoopWithoutSteps) {
    const xm::Module m = song::Sandglass();
    for (const xm::Instrument& ins : m.instruments) {
        const std::vector<int16_t>& f = ins.sample.frames;
        ASSERT_GT(f.size(), 64u) << ins.name;
        EXPECT_LE(std::abs(f.front()), 64) << ins.name;
        if (ins.sample.loopLength == 0) {
            EXPECT_LE(std::abs(f.back()), 64) << ins.name;
            continue;
        }
        const size_t start = ins.sample.loopStart;
        const size_t end = start + ins.sample.loopLength; // one past the last looped frame
        int largest = 0;
        for (size_t i = start + 1; i < end; ++i) {
            largest = std::max(largest, std::abs(f[i] - f[i - 1]));
        }
        EXPECT_LE(std::abs(f[start] - f[end - 1]), largest) << ins.name;
        ASSERT_FALSE(ins.volumeEnvelope.points.empty()) << ins.name;
        EXPECT_EQ(ins.volumeEnvelope.points.front().value, 0) << ins.name;
        EXPECT_GE(ins.volumeEnvelope.sustain, 0) << ins.name << " must hold until released";
    }
}

} // namespace
