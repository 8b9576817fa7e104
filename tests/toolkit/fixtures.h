// Shared fixtures of the toolkit tests: frames with a guard zone of sentinel
// pixels, RGB565 helpers, small asymmetric pictures and a seeded generator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "framework/shared_state.h"
#include "toolkit/toolkit.h"

inline uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// A 320 x 200 frame with whole sentinel rows before and after it, so that a
// write just outside the frame lands on a sentinel and a write further out
// trips the address sanitizer.
template <typename Pixel> struct GuardedFrame {
    static constexpr int32_t Guard = 4 * FrameRowPixels;
    static constexpr Pixel Sentinel = static_cast<Pixel>(0x5A5A5A5Aull);
    std::vector<Pixel> memory;

    explicit GuardedFrame(Pixel fill = 0) : memory(Guard + FramePixelCount + Guard, Sentinel) {
        std::fill(frame(), frame() + FramePixelCount, fill);
    }
    Pixel* frame() { return memory.data() + Guard; }
    Pixel at(int32_t x, int32_t y) const { return memory[Guard + y * FrameRowPixels + x]; }
    std::vector<Pixel> pixels() const {
        return std::vector<Pixel>(memory.begin() + Guard, memory.begin() + Guard + FramePixelCount);
    }
    bool guardsIntact() const {
        for (int32_t i = 0; i < Guard; ++i) {
            if (memory[i] != Sentinel || memory[Guard + FramePixelCount + i] != Sentinel) {
                return false;
            }
        }
        return true;
    }
};

using Frame16 = GuardedFrame<uint16_t>;
using Frame32 = GuardedFrame<uint32_t>;

// A picture that owns its pixels.
template <typename Pixel, typename Record> struct OwnedPicture {
    std::vector<Pixel> pixels;
    Record record;
    OwnedPicture(int32_t w, int32_t h, Pixel fill = 0)
        : pixels(static_cast<size_t>(w) * h, fill), record{pixels.data(), static_cast<uint16_t>(w),
                                                           static_cast<uint16_t>(h)} {}
    Pixel& at(int32_t x, int32_t y) { return pixels[y * record.width + x]; }
};
using Picture16 = OwnedPicture<uint16_t, Picture>;
using Picture32Owned = OwnedPicture<uint32_t, Picture32>;

// Every pixel distinct and never the key: picture pixel (x, y) holds
// 1 + y * width + x (for pictures below 0xF81E pixels).
inline Picture16 IndexPicture16(int32_t w, int32_t h) {
    Picture16 p(w, h);
    for (int32_t i = 0; i < w * h; ++i) {
        p.pixels[i] = static_cast<uint16_t>(1 + i);
    }
    return p;
}

inline std::vector<uint16_t> RandomPixels16(std::mt19937& rng, size_t n) {
    std::vector<uint16_t> v(n);
    for (auto& p : v) {
        p = static_cast<uint16_t>(rng());
    }
    return v;
}

// The shared trig tables, built once for every test program that includes this.
inline const bool TrigTablesReady = (BuildTrigTables(), true);
