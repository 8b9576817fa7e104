// Surfaces as pictures: conversion of a display surface to RGB bytes, scaling
// for the video, and PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// A surface as the display driver shows it. pitch: bytes from the first byte
// of one row to the first byte of the next. bits: 16 (5-6-5, or 5-5-5 when
// rgb555), 24 (blue, green, red bytes) or 32 (0x00RRGGBB).
struct SurfaceView {
    const uint8_t* pixels;
    int width;
    int height;
    int pitch;
    int bits;
    bool rgb555;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes; // red, green, blue per pixel, rows back to back
};

// Expands each channel to 8 bits by repeating its high bits.
RgbImage ToRgb(const SurfaceView& surface);

// Nearest-neighbour scaling to width x height.
RgbImage Scale(const RgbImage& image, int width, int height);

// Writes `image` as PNG; on failure prints a line naming the file and returns false.
bool WritePng(const std::string& path, const RgbImage& image);

} // namespace capture
