// An XM module (version 1.04) as plain records, and the writer that turns one into the bytes
// of a file. One sample per instrument, 16-bit samples, the linear frequency table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xm {

constexpr uint8_t KeyOff = 97; // note value that releases the playing note

// One pattern cell. A zero field is absent.
struct Cell {
    uint8_t note = 0;       // 1..96 = C-0..B-7 (C-4 = 49), KeyOff
    uint8_t instrument = 0; // 1..128
    uint8_t volume = 0;     // raw volume-column byte: 0x10..0x50 sets volume 0..64
    uint8_t effect = 0;     // effect type (letters: letter - 'A' + 10)
    uint8_t param = 0;

    bool Empty() const { return (note | instrument | volume | effect | param) == 0; }
};

struct Pattern {
    int rows = 64;
    std::vector<Cell> cells; // rows x channels, row-major (row 0 channel 0, row 0 channel 1, ...)
};

struct EnvelopePoint {
    uint16_t tick; // strictly increasing, the first is 0
    uint8_t value; // 0..64
};

// A volume envelope; no points = off (a key-off then silences the note at once).
struct Envelope {
    std::vector<EnvelopePoint> points; // at most 12
    int sustain = -1;                  // point index held until key-off, -1 = none
};

struct Sample {
    std::string name;            // at most 22 characters
    std::vector<int16_t> frames; // mono 16-bit PCM
    uint32_t loopStart = 0;      // frames
    uint32_t loopLength = 0;     // frames; 0 = one-shot
    uint8_t volume = 64;         // default volume 0..64
    int8_t finetune = 0;         // 1/128 semitone; players use multiples of 8
    int8_t relativeNote = 0;     // semitones added to the played note
    uint8_t panning = 128;       // 0..255, 128 = centre
};

struct Instrument {
    std::string name; // at most 22 characters
    Sample sample;
    Envelope volumeEnvelope;
    uint16_t fadeout = 0; // 0..0xFFF, subtracted from 65536 each tick after key-off
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0; // 0..15, sine auto-vibrato
    uint8_t vibratoRate = 0;  // 0..63
};

struct Module {
    std::string name; // at most 20 characters
    int channels = 8; // 2..32
    uint16_t speed = 6;
    uint16_t bpm = 125;
    uint16_t restart = 0;                // order to loop back to
    std::vector<uint8_t> orders;         // pattern index per order, 1..256 entries
    std::vector<Pattern> patterns;       // every pattern an order names must exist
    std::vector<Instrument> instruments; // instrument 1 is instruments[0]
};

// The bytes of the XM file for `module`. Throws std::invalid_argument, naming the record at
// fault, when the module breaks a rule of the format (counts, ranges, envelope order, loop
// bounds, name lengths). Pure function; any thread.
std::vector<uint8_t> Write(const Module& module);

} // namespace xm
