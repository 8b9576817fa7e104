// Surfaces as pictures: conversion of a display surface to RGB bytes, scaling
// for the video, and PNG files.
#pragma once

#include <cstdint>
#include <cstdio>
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

// A copy of a surface's rows that outlives the surface.
struct SurfacePicture {
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bits = 16;
    bool rgb555 = false;
    std::vector<uint8_t> bytes; // height x pitch
    static SurfacePicture CopyOf(const SurfaceView& view);
    // Takes the picture's shape and bytes, reusing this picture's buffer.
    void Assign(const SurfaceView& view);
    SurfaceView View() const { return {bytes.data(), width, height, pitch, bits, rgb555}; }
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes; // red, green, blue per pixel, rows back to back
};

// Expands each channel to 8 bits by repeating its high bits.
RgbImage ToRgb(const SurfaceView& surface);

// Pictures of one size into frames of another, as a monitor shows them: the
// 4:3 area (platform::MonitorArea) centred on black, the picture repeated by
// whole numbers per axis (platform::SharpPrescale) and then filtered
// bilinearly into the area, so that every pixel row keeps the same weight.
class SharpScaler {
public:
    SharpScaler(int sourceWidth, int sourceHeight, int width, int height);
    int SourceWidth() const { return sourceWidth_; }
    int SourceHeight() const { return sourceHeight_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // `image` must be of the source size; writes Width() x Height() RGB bytes.
    void Scale(const RgbImage& image, uint8_t* out) const;

private:
    struct Tap {
        int first, second; // source pixels (or rows)
        int weight;        // of the second, 0..256
    };
    static std::vector<Tap> Taps(int source, int whole, int area);
    int sourceWidth_, sourceHeight_, width_, height_;
    int areaX_, areaY_;
    std::vector<Tap> columns_, rows_;
};

// RGB bytes (width x height, both even) to planar YUV 4:2:0 by the BT.709
// matrix in video range (Y 16..235, Cb and Cr 16..240): the Y plane, then Cb
// and Cr at half size, each from the mean of its 2 x 2 pixels. Rounded.
void RgbToYuv420Bt709(const uint8_t* rgb, int width, int height, uint8_t* yuv);

// Writes `image` as an 8-bit RGB PNG (zlib level 1, no row filters) to
// `file`, opened for `path` (null: it could not be, errno says why), and
// closes it; on failure prints a line naming the file and returns false. Any
// thread.
bool WritePng(std::FILE* file, const std::string& path, const RgbImage& image);

} // namespace capture
