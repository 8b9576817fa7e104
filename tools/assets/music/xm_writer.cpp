// The XM writer: module header, packed pattern blocks, instruments with their sample headers
// and delta-coded sample data. Every size field is checked against the bytes really written.
#include "tools/assets/music/xm_writer.h"

#include <stdexcept>
#include <string_view>

namespace xm {
namespace {

// Its own 4 bytes, eight 16-bit fields and the 256-byte order table: 4 + 16 + 256 = 276. The 60
// bytes before it are the texts, the marker byte and the version.
constexpr uint32_t HeaderSize = 276;     // counted from offset 60
constexpr uint32_t InstrumentSize = 263; // instrument header with one sample
constexpr uint32_t SampleHeaderSize = 40;
constexpr char Tracker[] = "Sandglass composer  ";

[[noreturn]] void Fail(const std::string& what) {
    throw std::invalid_argument("xm: " + what);
}

// Growing byte buffer that stores multi-byte values low byte first, as XM requires, whatever the
// byte order of the machine.
class Out {
public:
    std::vector<uint8_t> bytes;

    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Pads with spaces and silently cuts what is too long, so names go through CheckName before
    // they get here.
    void Text(std::string_view s, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            U8(i < s.size() ? static_cast<uint8_t>(s[i]) : ' ');
        }
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    size_t Size() const { return bytes.size(); }
    // Overwrites two bytes already written, for a size known only after the data that follows it.
    void Put16At(size_t at, uint32_t v) {
        bytes[at] = static_cast<uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
};

void CheckName(const std::string& name, size_t width, const std::string& what) {
    if (name.size() > width) {
        Fail(what + " name '" + name + "' is longer than " + std::to_string(width) + " characters");
    }
}

// Checks what spans the whole module, before any byte is written. Limits of a single pattern or
// instrument are checked where each is written.
void CheckModule(const Module& m) {
    CheckName(m.name, 20, "module");
    if (m.channels < 2 || m.channels > 32) {
        Fail("channel count " + std::to_string(m.channels) + " is outside 2..32");
    }
    if (m.orders.empty() || m.orders.size() > 256) {
        Fail("order count " + std::to_string(m.orders.size()) + " is outside 1..256");
    }
    if (m.patterns.size() > 256) {
        Fail("more than 256 patterns");
    }
    if (m.instruments.size() > 128) {
        Fail("more than 128 instruments");
    }
    // The order list is known not to be empty by now, so restart 0 always passes.
    if (m.restart >= m.orders.size()) {
        Fail("restart position " + std::to_string(m.restart) + " is past the order list");
    }
    if (m.speed < 1 || m.speed > 31 || m.bpm < 32 || m.bpm > 255) {
        Fail("speed must be 1..31 and BPM 32..255");
    }
    for (size_t i = 0; i < m.orders.size(); ++i) {
        if (m.orders[i] >= m.patterns.size()) {
            Fail("order " + std::to_string(i) + " names pattern " + std::to_string(m.orders[i]) +
                 ", which is not stored");
        }
    }
}

void CheckEnvelope(const Envelope& e, const std::string& where) {
    if (e.points.size() > 12) {
        Fail(where + ": more than 12 envelope points");
    }
    for (size_t i = 0; i < e.points.size(); ++i) {
        if (e.points[i].value > 64) {
            Fail(where + ": envelope value above 64");
        }
        // The first point must be at tick 0 and each later one past its predecessor: ticks 0, 6,
        // 16 pass, while 0, 6, 6 fail.
        if (i == 0 ? e.points[0].tick != 0 : e.points[i].tick <= e.points[i - 1].tick) {
            Fail(where + ": envelope must start at tick 0 and rise strictly");
        }
    }
    // A negative sustain means none and must pass, hence the signed comparison. With five points
    // the highest valid index is 4; with no points only a negative value is accepted.
    if (e.sustain >= static_cast<int>(e.points.size())) {
        Fail(where + ": sustain point past the envelope");
    }
}

// Cells go out in stored order, so they must lie row by row, with all channels of a row together.
void WritePattern(Out& out, const Pattern& p, int channels, size_t index) {
    const std::string where = "pattern " + std::to_string(index);
    if (p.rows < 1 || p.rows > 256) {
        Fail(where + ": row count " + std::to_string(p.rows) + " is outside 1..256");
    }
    if (p.cells.size() != static_cast<size_t>(p.rows) * static_cast<size_t>(channels)) {
        Fail(where + ": holds " + std::to_string(p.cells.size()) + " cells, not rows x channels");
    }
    // Length of the pattern header: 4 bytes for this field, 1 for the packing type, 2 for the rows
    // and 2 for the packed size.
    out.U32(9);
    out.U8(0);
    out.U16(static_cast<uint32_t>(p.rows));
    const size_t sizeAt = out.Size();
    // Placeholder, filled in by Put16At once the cells are packed.
    out.U16(0);
    const size_t start = out.Size();
    // Empty cells are written as 0x80 too: a packed size of 0 would make readers assume 64 rows.
    for (const Cell& c : p.cells) {
        if (c.note > KeyOff) {
            Fail(where + ": note value " + std::to_string(c.note) + " is above 97");
        }
        // The top bit marks a packed cell and the low five tell which fields follow, in the order
        // written below. Note 49 with instrument 7 alone becomes 83 31 07. A field of 0 is left
        // out, since readers take an absent one as 0; effect 0 with parameter 0x47 therefore
        // writes only the parameter.
        const uint8_t flags = static_cast<uint8_t>(
            0x80 | (c.note ? 0x01 : 0) | (c.instrument ? 0x02 : 0) | (c.volume ? 0x04 : 0) |
            (c.effect ? 0x08 : 0) | (c.param ? 0x10 : 0));
        out.U8(flags);
        if (c.note) {
            out.U8(c.note);
        }
        if (c.instrument) {
            out.U8(c.instrument);
        }
        if (c.volume) {
            out.U8(c.volume);
        }
        if (c.effect) {
            out.U8(c.effect);
        }
        if (c.param) {
            out.U8(c.param);
        }
    }
    const size_t packed = out.Size() - start;
    // The size field has 16 bits. A cell takes at most 6 bytes, so the largest pattern allowed,
    // 256 rows of 32 channels, needs 49152.
    if (packed > 0xFFFF) {
        Fail(where + ": packed data exceeds 65535 bytes");
    }
    out.Put16At(sizeAt, static_cast<uint32_t>(packed));
}

void WriteInstrument(Out& out, const Instrument& ins, size_t index) {
    // Numbered from 1 as in the cells, where 0 stands for no instrument.
    const std::string where = "instrument " + std::to_string(index + 1);
    CheckName(ins.name, 22, where);
    CheckName(ins.sample.name, 22, where + " sample");
    CheckEnvelope(ins.volumeEnvelope, where);
    const Sample& s = ins.sample;
    if (s.frames.empty()) {
        Fail(where + ": sample has no frames");
    }
    // Added in 64 bits, so a huge start and length cannot wrap round and pass. Length 0 means no
    // loop, and the start is then ignored.
    if (s.loopLength && (uint64_t{s.loopStart} + s.loopLength > s.frames.size())) {
        Fail(where + ": sample loop runs past the sample's end");
    }
    if (s.volume > 64 || ins.fadeout > 0xFFF || ins.vibratoDepth > 15 || ins.vibratoRate > 63) {
        Fail(where + ": volume, fadeout or vibrato out of range");
    }
    // Keeps the byte counts below, twice the frame counts, within 32 bits.
    if (s.frames.size() > 0x3FFFFFFF) {
        Fail(where + ": sample too long");
    }

    const size_t start = out.Size();
    out.U32(InstrumentSize);
    out.Text(ins.name, 22);
    out.U8(0);
    out.U16(1);
    out.U32(SampleHeaderSize);
    out.Zeros(96); // every note plays sample 0
    const Envelope& e = ins.volumeEnvelope;
    // All 12 slots are written whatever the number of points, because the header has a fixed size;
    // the count follows further down.
    for (size_t i = 0; i < 12; ++i) {
        out.U16(i < e.points.size() ? e.points[i].tick : 0);
        out.U16(i < e.points.size() ? e.points[i].value : 0);
    }
    out.Zeros(48); // no panning envelope
    out.U8(static_cast<uint32_t>(e.points.size()));
    out.U8(0);
    out.U8(e.sustain >= 0 ? static_cast<uint32_t>(e.sustain) : 0);
    out.U8(0);    // volume loop start
    out.U8(0);    // volume loop end
    out.Zeros(3); // panning sustain, loop start, loop end
    // Bit 0 turns the envelope on and bit 1 its sustain point. CheckEnvelope refuses a sustain
    // without points, so the result is 0, 1 or 3.
    out.U8((e.points.empty() ? 0 : 1) | (e.sustain >= 0 ? 2 : 0));
    out.U8(0);
    out.U8(0); // sine auto-vibrato
    out.U8(ins.vibratoSweep);
    out.U8(ins.vibratoDepth);
    out.U8(ins.vibratoRate);
    out.U16(ins.fadeout);
    out.Zeros(22);
    if (out.Size() - start != InstrumentSize) {
        Fail(where + ": header size mismatch");
    }

    // Length and loop fields count bytes, not frames, so each is doubled for 16-bit data.
    const auto bytes = static_cast<uint32_t>(s.frames.size() * 2);
    out.U32(bytes);
    out.U32(s.loopLength ? s.loopStart * 2 : 0);
    out.U32(s.loopLength * 2);
    out.U8(s.volume);
    // Signed values such as this and the relative note are stored as two's complement: -8 becomes
    // 0xF8.
    out.U8(static_cast<uint8_t>(s.finetune));
    // 0x01 selects a forward loop and 0x10 marks the data as 16-bit.
    out.U8((s.loopLength ? 0x01 : 0x00) | 0x10);
    out.U8(s.panning);
    out.U8(static_cast<uint8_t>(s.relativeNote));
    out.U8(0);
    out.Text(s.name, 22);

    const size_t dataAt = out.Size();
    int16_t previous = 0;
    for (int16_t v : s.frames) {
        // Each frame is stored as its difference from the one before, modulo 65536; a reader's
        // running 16-bit sum restores it. Frames 100, 300, -200 become 100, 200 and -500, written
        // as 0xFE0C. Jumps too wide for int16_t wrap and still add up correctly.
        out.U16(static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous)));
        previous = v;
    }
    if (out.Size() - dataAt != bytes) {
        Fail(where + ": sample data size mismatch");
    }
}

} // namespace

// Builds everything in memory and throws on the first fault, so a caller never receives a partial
// module.
std::vector<uint8_t> Write(const Module& m) {
    CheckModule(m);
    Out out;
    out.Text("Extended Module: ", 17);
    out.Text(m.name, 20);
    out.U8(0x1A);
    out.Text(Tracker, 20);
    out.U16(0x0104);
    out.U32(HeaderSize);
    out.U16(static_cast<uint32_t>(m.orders.size()));
    out.U16(m.restart);
    out.U16(static_cast<uint32_t>(m.channels));
    out.U16(static_cast<uint32_t>(m.patterns.size()));
    out.U16(static_cast<uint32_t>(m.instruments.size()));
    out.U16(1); // linear frequency table
    out.U16(m.speed);
    out.U16(m.bpm);
    // The table always has 256 entries; the order count written above tells how many are played.
    for (size_t i = 0; i < 256; ++i) {
        out.U8(i < m.orders.size() ? m.orders[i] : 0);
    }
    if (out.Size() != 60 + HeaderSize) {
        Fail("module header size mismatch");
    }
    // Patterns must come before instruments, since XM readers walk the blocks in sequence by their
    // sizes.
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        WritePattern(out, m.patterns[i], m.channels, i);
    }
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        WriteInstrument(out, m.instruments[i], i);
    }
    // A member of a local is not moved implicitly, so without std::move the whole buffer would be
    // copied.
    return std::move(out.bytes);
}

} // namespace xm
