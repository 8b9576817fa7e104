// The player core on a virtual clock: a fake device with a known queue, the
// row heard against the first audible sample of each row, and the hand-over
// from a lost device to the no-sound output.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sound_core.h"
#include "platform/sound_outputs.h"
#include "xm_writer.h"

namespace {

using platform::sound::detail::Label;
using platform::sound::detail::Player;

constexpr int Rate = 48000;
constexpr int64_t Ms = 1'000'000;

struct FakeDevice {
    testxm::Song song;
    std::unique_ptr<openmpt::module> module;
    Player player{Rate, 1, 4096};
    std::vector<int16_t> buffer;

    explicit FakeDevice(const testxm::Song& s) : song(s) {
        module = std::make_unique<openmpt::module>(testxm::Write(song));
        player.PostPlay(module.get(), false, 1);
        player.ApplyCommands();
    }
    // One callback of `frames` frames at `nowNs`, after which `queued` frames wait.
    void Callback(size_t frames, uint32_t queued, int64_t nowNs) {
        player.Fill();
        buffer.resize(frames * 2);
        player.Hand(buffer.data(), frames);
        player.Publish(queued, nowNs);
    }
    // Rows counted from the start of the song, as heard at `nowNs`.
    int64_t RowHeard(int64_t nowNs) const {
        Label label;
        if (!player.LabelAt(player.HeardAt(nowNs), &label)) {
            return -1;
        }
        return int64_t(label.position) * song.rows + label.row;
    }
};

TEST(FakeDevice, ReportedRowChangesWithinFiveMsOfItsFirstAudibleSample) {
    // Callbacks of 480 frames every 10 ms; after each, 1440 frames (30 ms)
    // still wait in the device. Frame f is then heard at (f + 960) / 48 ms.
    testxm::Song song; // 3 orders x 4 rows, 60 ms per row
    FakeDevice device(song);
    const uint64_t rowFrames = testxm::RowFrames(song, Rate);
    const size_t period = 480;
    const uint32_t queue = 1440;
    const int64_t periodNs = 10 * Ms;
    for (int k = 0; k < 100; ++k) {
        device.Callback(period, queue, k * periodNs);
        const int64_t next = (k + 1) * periodNs;
        for (int r = 1; r < 12; ++r) {
            const uint64_t first = uint64_t(r) * rowFrames;
            const int64_t audibleNs = int64_t(first + queue - period) * 1'000'000'000 / Rate;
            for (int64_t t : {audibleNs - 5 * Ms, audibleNs + 5 * Ms}) {
                if (t >= k * periodNs && t < next) { // a time this callback answers for
                    EXPECT_EQ(device.RowHeard(t), t < audibleNs ? r - 1 : r)
                        << "row " << r << " at " << t / Ms << " ms";
                }
            }
        }
    }
}

TEST(FakeDevice, HeardFrameNeverPassesWhatWasHanded) {
    testxm::Song song;
    FakeDevice device(song);
    device.Callback(480, 480, 0);
    // Long after the callback with no further one (a stalled device).
    EXPECT_EQ(device.player.HeardAt(1000 * Ms), 480u);
    EXPECT_EQ(device.player.HeardAt(5 * Ms), 240u);
    EXPECT_EQ(device.player.HeardAt(-Ms), 0u); // a clock read before the stamp
}

// A status for a later moment (the picture's) looks past what was handed,
// into what the player has rendered ahead, and back no further than frame 0.
TEST(FakeDevice, HeardAheadGoesPastWhatWasHandedAndBackToTheStartAtMost) {
    testxm::Song song;
    FakeDevice device(song);
    for (int k = 0; k < 10; ++k) {
        device.Callback(480, 1440, k * 10 * Ms);
    }
    const int64_t last = 90 * Ms; // 4800 handed, 1440 of them still held
    const struct {
        int64_t nowNs, aheadNs;
        uint64_t heard;
    } cases[] = {{last, 0, 3360},
                 {last, 30 * Ms, 4800},
                 {last, 50 * Ms, 5760},
                 {last + 5 * Ms, 0, 3600},
                 {last, -30 * Ms, 1920},
                 {last, -100 * Ms, 0},
                 {last + 500 * Ms, 10 * Ms, 4800 + 480}}; // a stalled device: handed, then ahead
    for (const auto& c : cases) {
        EXPECT_EQ(device.player.HeardAt(c.nowNs, c.aheadNs), c.heard)
            << c.nowNs / Ms << " ms, " << c.aheadNs / Ms << " ms ahead";
    }
}

TEST(FakeDevice, NoSoundTakesOverWithoutAJump) {
    testxm::Song song;
    song.rows = 16;
    FakeDevice device(song);
    for (int k = 0; k < 20; ++k) {
        device.Callback(480, 1440, k * 10 * Ms);
    }
    // The device goes away 4 ms after its last callback.
    const int64_t lost = 19 * 10 * Ms + 4 * Ms;
    const uint64_t before = device.player.HeardAt(lost);
    platform::sound::detail::NoSoundOutput output;
    StartNoSound(output, device.player, lost);
    EXPECT_EQ(device.player.HeardAt(lost), before);
    // From then on the wall clock drives it, at the module's rate.
    for (int64_t later : {1, 7, 50, 400}) {
        const int64_t t = lost + later * Ms;
        StepNoSound(output, device.player, t);
        EXPECT_EQ(device.player.HeardAt(t), before + uint64_t(later) * 48) << later << " ms";
    }
}

TEST(MarkRing, LabelAtFindsTheNewestMarkAtOrBeforeAFrame) {
    platform::sound::detail::MarkRing ring;
    Label label;
    EXPECT_FALSE(ring.LabelAt(100, &label));
    for (uint32_t i = 0; i < 3000; ++i) { // wraps the ring more than twice
        ring.Push({uint64_t(i) * 10 + 5, Label{i / 64, i % 7, i % 64, i / 1000, 3}});
    }
    ASSERT_TRUE(ring.LabelAt(29994, &label));
    EXPECT_EQ(label, (Label{2998 / 64, 2998 % 7, 2998 % 64, 2, 3}));
    ASSERT_TRUE(ring.LabelAt(1'000'000, &label));
    EXPECT_EQ(label.row, 2999u % 64);
    EXPECT_FALSE(ring.LabelAt(100, &label)); // overwritten long ago
}

// Every frame's samples and label, rendered through a FIFO of `capacity`
// frames, filled `fill` frames at a time and emptied `take(k)` frames at the
// k-th take.
struct Heard {
    std::vector<int16_t> samples;
    std::vector<Label> labels;
};
template <typename Take>
Heard PlayThrough(const testxm::Song& song, size_t capacity, size_t fill, Take take, size_t total) {
    auto module = std::make_unique<openmpt::module>(testxm::Write(song));
    Player player(Rate, 8, capacity);
    player.PostPlay(module.get(), true, 1);
    player.ApplyCommands();
    Heard heard;
    std::vector<int16_t> out;
    for (size_t k = 0; heard.labels.size() < total; ++k) {
        while (player.Buffered() < player.FifoCapacity() && player.Fill(fill) > 0) {
        }
        const size_t n =
            std::min<size_t>({take(k), total - heard.labels.size(), player.Buffered()});
        const uint64_t first = player.Handed();
        out.resize(n * 2);
        player.Hand(out.data(), n);
        heard.samples.insert(heard.samples.end(), out.begin(), out.end());
        for (uint64_t f = first; f < first + n; ++f) {
            Label label;
            EXPECT_TRUE(player.LabelAt(f, &label));
            heard.labels.push_back(label);
        }
    }
    return heard;
}

TEST(Player, WhereTheFifoEndsMovesNeitherASampleNorALabel) {
    // A tempo whose ticks are no whole number of 1 ms pieces, a song that
    // loops, FIFO sizes and takes that split pieces everywhere.
    testxm::Song song;
    song.bpm = 131;
    song.restart = 1;
    const size_t total = 3 * testxm::RowFrames(song, Rate) * 12;
    const Heard plain = PlayThrough(
        song, 48 * 100, SIZE_MAX, [](size_t) -> size_t { return 48 * 10; }, total);
    const struct {
        const char* name;
        size_t capacity;
        size_t fill;
        size_t (*take)(size_t);
    } cases[] = {
        {"odd FIFO, odd takes", 1001, SIZE_MAX, [](size_t k) { return 1 + k * 7919 % 997; }},
        {"small steps", 4096, 17, [](size_t k) { return 100 + k % 50; }},
        {"tiny FIFO", 50, 5, [](size_t k) { return 1 + k % 49; }},
    };
    for (const auto& c : cases) {
        const Heard heard = PlayThrough(song, c.capacity, c.fill, c.take, total);
        ASSERT_EQ(heard.samples.size(), plain.samples.size()) << c.name;
        size_t samples = 0, labels = 0, first = total;
        for (size_t f = 0; f < total; ++f) {
            const bool same = heard.samples[2 * f] == plain.samples[2 * f] &&
                              heard.samples[2 * f + 1] == plain.samples[2 * f + 1];
            samples += !same;
            labels += !(heard.labels[f] == plain.labels[f]);
            if ((!same || !(heard.labels[f] == plain.labels[f])) && first == total) {
                first = f;
            }
        }
        EXPECT_EQ(samples, 0u) << c.name << ": frames with other samples, the first at " << first;
        EXPECT_EQ(labels, 0u) << c.name << ": frames with another label, the first at " << first;
    }
    EXPECT_GT(plain.labels.back().loopCount, 0u); // the loop was heard too
}

TEST(SampleFifo, WrapsAndKeepsFramesInOrder) {
    platform::sound::detail::SampleFifo fifo(100);
    int16_t next = 0;
    int16_t expect = 0;
    std::vector<int16_t> out(2 * 70);
    for (int round = 0; round < 10; ++round) {
        size_t frames = 0;
        while (int16_t* span = fifo.WriteSpan(&frames)) {
            if (frames == 0) {
                break;
            }
            const size_t n = std::min<size_t>(frames, 37);
            for (size_t i = 0; i < 2 * n; ++i) {
                span[i] = next++;
            }
            fifo.Commit(n);
        }
        EXPECT_EQ(fifo.Head() - fifo.Tail(), fifo.Capacity());
        const size_t got = fifo.Pop(out.data(), 70);
        ASSERT_EQ(got, 70u);
        for (size_t i = 0; i < 2 * got; ++i) {
            ASSERT_EQ(out[i], expect++) << "round " << round;
        }
    }
}

} // namespace
