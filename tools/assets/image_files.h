// Picture files: PNG previews and art overrides through SDL2_image, and the
// window's BMP resources (a 32-bit icon with alpha, a 256-colour bitmap).
// Files are made in memory, for the caller to write; every function throws
// std::runtime_error with a message (naming the file, when one is read).
#pragma once

#include "tools/assets/raster.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace assets {

// RGB565 to 8-bit channels and back (the back way rounds to nearest).
inline uint8_t Expand5(unsigned v) {
    return uint8_t(v << 3 | v >> 2);
}
inline uint8_t Expand6(unsigned v) {
    return uint8_t(v << 2 | v >> 4);
}
inline uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 |
                    ((b * 31 + 127) / 255));
}

// Width x height RGB565 pixels as an RGBA PNG; with `keyed` the key colour
// becomes fully transparent.
std::vector<uint8_t> PicturePng(const std::vector<uint16_t>& px, int width, int height, bool keyed);
// A canvas (straight alpha) as an RGBA PNG, channels rounded to 8 bits.
std::vector<uint8_t> CanvasPng(const Canvas& c);

// The size a PNG claims in its header (its first 24 bytes), read without
// decoding anything: nullopt when `bytes` do not begin with the PNG
// signature and its IHDR chunk.
struct PictureSize {
    uint32_t width, height;
};
inline constexpr size_t PngHeaderSize = 24;
std::optional<PictureSize> PngSize(const uint8_t* bytes, size_t size);

// Reads an art PNG that must be exactly width x height, into RGB565:
// transparent pixels (alpha below 128) and pixels that land exactly on 0xF81F
// become the key colour. Only PNG is taken, known by its signature whatever
// the file's name; a picture of another size is refused from its header,
// before anything is decoded, with a message naming both sizes.
std::vector<uint16_t> LoadArtPng(const std::string& path, int width, int height);
// The same for the icon and bitmap overrides, as a canvas.
Canvas LoadArtCanvas(const std::string& path, int width, int height);

// The window icon: a 32-bit BMP with alpha.
std::vector<uint8_t> IconBmp(const Canvas& c);
// The window bitmap: an 8-bit BMP with a 256-colour palette made for the
// picture (median cut), composited over black.
std::vector<uint8_t> BitmapBmp(const Canvas& c);

// The palette and indices of the 256-colour bitmap, exposed for tests.
struct Indexed {
    std::vector<uint32_t> palette; // 256 entries, 0xRRGGBB
    std::vector<uint8_t> index;    // one per pixel
};
Indexed Quantise(const Canvas& c);
// The picture as the bitmap stores it: every pixel replaced by its palette colour.
Canvas Quantised(const Canvas& c);

} // namespace assets
