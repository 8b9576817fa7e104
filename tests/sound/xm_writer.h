// A tiny XM writer for the sound tests: a few short patterns of a square-wave
// note on every other row, with a chosen order list, restart, speed and tempo.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testxm {

struct Song {
    int rows = 4;                     // rows per pattern
    std::vector<int> orders{0, 1, 2}; // pattern per order; patterns 0..max are written
    int restart = 0;
    int speed = 3; // ticks per row
    int bpm = 125; // a tick lasts 2.5 / bpm seconds
};

inline std::vector<uint8_t> Write(const Song& song) {
    std::vector<uint8_t> b;
    auto u8 = [&](int v) { b.push_back(uint8_t(v)); };
    auto u16 = [&](int v) {
        u8(v);
        u8(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    auto text = [&](const std::string& s, size_t n) {
        std::string t = s;
        t.resize(n, ' ');
        b.insert(b.end(), t.begin(), t.end());
    };
    int patterns = 0;
    for (int p : song.orders) {
        patterns = std::max(patterns, p + 1);
    }
    text("Extended Module: ", 17);
    text("sound test", 20);
    u8(0x1A);
    text("test writer", 20);
    u16(0x0104);
    u32(276);
    u16(int(song.orders.size()));
    u16(song.restart);
    u16(2); // channels
    u16(patterns);
    u16(1); // instruments
    u16(1); // linear frequencies
    u16(song.speed);
    u16(song.bpm);
    for (int i = 0; i < 256; ++i) {
        u8(i < int(song.orders.size()) ? song.orders[size_t(i)] : 0);
    }
    for (int p = 0; p < patterns; ++p) {
        std::vector<uint8_t> cells;
        for (int r = 0; r < song.rows; ++r) {
            if (r % 2 == 0) {
                cells.insert(cells.end(), {0x83, uint8_t(49 + p), 1}); // note, instrument 1
            } else {
                cells.push_back(0x80);
            }
            cells.push_back(0x80); // channel 1 empty
        }
        u32(9);
        u8(0);
        u16(song.rows);
        u16(int(cells.size()));
        b.insert(b.end(), cells.begin(), cells.end());
    }
    // One instrument, one looped 8-bit square sample of 64 frames.
    u32(263);
    text("square", 22);
    u8(0);
    u16(1);
    u32(40);
    b.insert(b.end(), 263 - 33, 0);
    const int length = 64;
    u32(length);
    u32(0);
    u32(length);
    u8(64);  // volume
    u8(0);   // finetune
    u8(1);   // forward loop, 8-bit
    u8(128); // panning
    u8(0);   // relative note
    u8(0);
    text("square", 22);
    int previous = 0;
    for (int i = 0; i < length; ++i) {
        const int s = i < length / 2 ? 60 : -60;
        u8(s - previous);
        previous = s;
    }
    return b;
}

inline void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Frames of one row at `rate`: speed ticks of 2.5 / bpm seconds.
inline uint64_t RowFrames(const Song& song, int rate) {
    return uint64_t(rate) * 5 * uint64_t(song.speed) / (2 * uint64_t(song.bpm));
}

} // namespace testxm
