// The XM writer: what libopenmpt reads back from its bytes, the pitch of a tuned loop, and the
// rules it refuses to break.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <libopenmpt/libopenmpt.hpp>
#include <stdexcept>
#include <string>

#include "tools/assets/music/synth.h"
#include "tools/assets/music/xm_writer.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// One looped sine cycle of `period` frames, tuned so that C-4 sounds middle C.
xm::Instrument SineInstrument(int period) {
    xm::Instrument ins;
    ins.name = "sine";
    ins.sample.name = "sine cycle";
    for (int i = 0; i < period; ++i) {
        // The cycle stops one frame short of 2 Pi, since the loop's return to frame 0 supplies
        // that point; storing it as well would double a frame and flatten the pitch. The peak of
        // 20000 fits in 16 bits.
        ins.sample.frames.push_back(
            static_cast<int16_t>(std::lround(20000.0 * std::sin(2.0 * Pi * i / period))));
    }
    ins.sample.loopLength = static_cast<uint32_t>(period);
    const synth::Tuning t = synth::TuneCycle(period);
    ins.sample.relativeNote = t.relativeNote;
    ins.sample.finetune = t.finetune;
    // The envelope stays at full volume and holds at point 1 (counted from 0), so the tone keeps a
    // steady level until it is released.
    ins.volumeEnvelope.points = {{0, 64}, {4, 64}};
    ins.volumeEnvelope.sustain = 1;
    return ins;
}

// Three channels, an odd row count, two instruments.
xm::Module SmallModule() {
    xm::Module m;
    m.name = "fixture";
    m.channels = 3;
    // Orders differ from pattern numbers, and the two patterns differ in length, so a writer that
    // mixed them up would be noticed.
    m.orders = {1, 0, 1};
    m.restart = 1;
    for (int rows : {13, 7}) {
        xm::Pattern p;
        p.rows = rows;
        // Cells are stored row by row: row r, channel c is at r * 3 + c. The vector must hold
        // exactly rows * channels cells or xm::Write refuses the module.
        p.cells.assign(static_cast<size_t>(rows) * 3, xm::Cell{});
        m.patterns.push_back(p);
    }
    xm::Pattern& p = m.patterns[0];
    p.cells[0] = {49, 1, 0x30, 0, 0}; // C-4, instrument 1, volume 32
    // Row 5, third channel. A key-off needs no instrument.
    p.cells[3 * 5 + 2] = {xm::KeyOff, 0, 0, 0, 0};
    p.cells[3 * 12 + 1] = {96, 2, 0, 0xA, 0x0F}; // last row, B-7, volume slide
    m.instruments = {SineInstrument(100), SineInstrument(37)};
    return m;
}

openmpt::module Load(const std::vector<uint8_t>& bytes) {
    return openmpt::module(bytes);
}

TEST(XmWriter, LibopenmptReadsBackTheModule) {
    const std::vector<uint8_t> bytes = xm::Write(SmallModule());
    // The 60 bytes before the header size plus the 276 it counts make 336. Stopping here on a
    // shorter result keeps the indexing below within bounds.
    ASSERT_GE(bytes.size(), 336u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "Extended Module: ");
    EXPECT_EQ(bytes[60] | bytes[61] << 8, 276); // header size, counted from offset 60

    openmpt::module mod = Load(bytes);
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(mod.get_num_channels(), 3);
    EXPECT_EQ(mod.get_num_orders(), 3);
    EXPECT_EQ(mod.get_order_pattern(0), 1);
    EXPECT_EQ(mod.get_order_pattern(1), 0);
    EXPECT_EQ(mod.get_pattern_num_rows(0), 13);
    EXPECT_EQ(mod.get_pattern_num_rows(1), 7);
    EXPECT_EQ(mod.get_num_instruments(), 2);
    ASSERT_EQ(mod.get_num_samples(), 2); // the canary for misaligned instrument headers
    EXPECT_EQ(mod.get_sample_names()[1], "sine cycle");
    // A row lasts 0.12 s at speed 6 and 125 BPM: 6 ticks of 2.5 / 125 s. The 27 rows of the three
    // orders therefore take 3.24 s, and the restart position adds nothing to a single pass.
    EXPECT_NEAR(mod.get_duration_seconds(), (7 + 13 + 7) * 0.12, 1e-6);

    using C = openmpt::module;
    // Reads pattern 0 only, the one that SmallModule writes cells into.
    auto cmd = [&](int row, int ch, int what) {
        return mod.get_pattern_row_channel_command(0, row, ch, what);
    };
    EXPECT_EQ(cmd(0, 0, C::command_note), 49 + 12); // libopenmpt counts notes an octave higher
    EXPECT_EQ(cmd(0, 0, C::command_instrument), 1);
    // The cell holds 0x30; libopenmpt splits off the 0x10 that marks a set volume and reports the
    // 32 that remains.
    EXPECT_EQ(cmd(0, 0, C::command_volume), 32);
    EXPECT_EQ(cmd(5, 2, C::command_note), 255); // key off
    EXPECT_EQ(cmd(12, 1, C::command_note), 96 + 12);
    EXPECT_EQ(cmd(12, 1, C::command_instrument), 2);
    EXPECT_EQ(cmd(12, 1, C::command_parameter), 0x0F);
    for (int ch = 0; ch < 3; ++ch) { // a neighbour of written cells stays empty
        EXPECT_EQ(cmd(1, ch, C::command_note), 0);
        EXPECT_EQ(cmd(11, ch, C::command_instrument), 0);
    }
}

// The loop plays at the pitch its tuning promises: the relative note and finetune are right,
// and the delta-coded data decodes to the sine that was written.
TEST(XmWriter, TunedLoopSoundsAtItsNotePitch) {
    for (int period : {100, 37, 211}) {
        xm::Module m = SmallModule();
        // One instrument is left, so the fixture's cells must be cleared below: one of them plays
        // instrument 2. The restart must go back to 0 too, because 1 would lie past the end of a
        // single order.
        m.instruments = {SineInstrument(period)};
        m.orders = {0};
        m.restart = 0;
        for (xm::Cell& c : m.patterns[0].cells) {
            c = {};
        }
        // A-4 is 440 Hz when C-4 sounds middle C. Pattern 0 has 13 rows, or 1.56 s, so the note
        // outlasts the one second that is rendered.
        m.patterns[0].cells[0] = {58, 1, 0, 0, 0};
        openmpt::module mod = Load(xm::Write(m));
        std::vector<float> x(48000);
        ASSERT_EQ(mod.read(48000, x.size(), x.data()), x.size());
        double first = -1.0, last = -1.0;
        int crossings = 0;
        // The first 0.1 s is left out so that the start of the note cannot disturb the
        // measurement.
        for (size_t i = 4800; i < x.size(); ++i) {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
                // A straight line between the two samples places the crossing more finely than a
                // whole frame: from -0.2 to 0.6 it lies 0.25 of a frame after the first. Without
                // this, rounding would blur the frequency.
                const double at = static_cast<double>(i) - 1.0 + x[i - 1] / (x[i - 1] - x[i]);
                first = first < 0.0 ? at : first;
                last = at;
                ++crossings;
            }
        }
        // About 396 crossings are expected in 0.9 s at 440 Hz. Silence must stop here, as it would
        // leave last - first at zero for the division below.
        ASSERT_GT(crossings, 100) << period;
        // N crossings enclose N - 1 whole cycles.
        const double hz = (crossings - 1) * 48000.0 / (last - first);
        // The error is in cents, 1200 to the octave. Tuning alone may be off by 3.125 cents, which
        // leaves little room for measuring error.
        EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 3.5) << "period " << period;
    }
}

TEST(XmWriter, TuningErrorIsBoundedAndFinetuneQuantised) {
    for (int period = 16; period < 400; period += 7) {
        const synth::Tuning t = synth::TuneCycle(period);
        // Finetune counts 128ths of a semitone, so steps of 8 are 6.25 cents apart and the nearest
        // one is at most 3.125 cents off, the 100 / 32 below. Sixteen steps from -64 to 56 cover a
        // semitone; 64 would be the same pitch as -64 on the next relative note.
        EXPECT_EQ(t.finetune % 8, 0) << period;
        EXPECT_GE(t.finetune, -64);
        EXPECT_LE(t.finetune, 56);
        EXPECT_LE(std::fabs(t.cents), 100.0 / 32.0 + 1e-9) << period;
    }
}

TEST(XmWriter, RefusesModulesThatBreakTheFormat) {
    // Each case breaks one rule, mostly by the smallest amount: restart 3 with orders 0 to 2, or a
    // loop of 100 frames that starts at frame 1 of 100.
    const struct {
        const char* what;
        std::function<void(xm::Module&)> breakIt;
        const char* expect;
    } cases[] = {
        {"order names a missing pattern", [](xm::Module& m) { m.orders[1] = 2; }, "pattern 2"},
        {"one channel", [](xm::Module& m) { m.channels = 1; }, "channel count"},
        {"no orders", [](xm::Module& m) { m.orders.clear(); }, "order count"},
        {"restart past the end", [](xm::Module& m) { m.restart = 3; }, "restart"},
        {"cells short of rows x channels", [](xm::Module& m) { m.patterns[1].cells.pop_back(); },
         "pattern 1"},
        {"note past key-off", [](xm::Module& m) { m.patterns[0].cells[4].note = 98; }, "note"},
        {"envelope not at tick 0",
         [](xm::Module& m) { m.instruments[0].volumeEnvelope.points[0].tick = 1; }, "envelope"},
        {"envelope going back",
         [](xm::Module& m) { m.instruments[1].volumeEnvelope.points[1].tick = 0; }, "instrument 2"},
        {"sustain past the points",
         [](xm::Module& m) { m.instruments[0].volumeEnvelope.sustain = 2; }, "sustain"},
        {"loop past the end", [](xm::Module& m) { m.instruments[0].sample.loopStart = 1; }, "loop"},
        {"empty sample", [](xm::Module& m) { m.instruments[0].sample.frames.clear(); },
         "no frames"},
        {"long module name", [](xm::Module& m) { m.name = std::string(21, 'x'); }, "name"},
        {"long sample name",
         [](xm::Module& m) { m.instruments[0].sample.name = std::string(23, 'x'); }, "name"},
    };
    for (const auto& c : cases) {
        // A fresh valid module for every case, so that no earlier damage can cause the refusal.
        xm::Module m = SmallModule();
        c.breakIt(m);
        try {
            xm::Write(m);
            ADD_FAILURE() << "wrote a module with " << c.what;
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("xm: ", 0), 0u) << what;
            // The expected texts count patterns from 0 but instruments from 1: patterns[1] is
            // "pattern 1", while instruments[1] is "instrument 2".
            EXPECT_NE(what.find(c.expect), std::string::npos) << c.what << " -> " << what;
        }
    }
}

} // namespace
