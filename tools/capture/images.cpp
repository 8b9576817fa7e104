// Surface conversion, scaling and PNG output through SDL_image.
#include "tools/capture/images.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>

namespace capture {

namespace {

uint8_t Expand5(uint32_t v) {
    return uint8_t((v << 3) | (v >> 2));
}
uint8_t Expand6(uint32_t v) {
    return uint8_t((v << 2) | (v >> 4));
}

} // namespace

RgbImage ToRgb(const SurfaceView& s) {
    RgbImage image;
    image.width = s.width;
    image.height = s.height;
    image.bytes.resize(size_t(s.width) * s.height * 3);
    uint8_t* out = image.bytes.data();
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* row = s.pixels + size_t(y) * s.pitch;
        for (int x = 0; x < s.width; ++x, out += 3) {
            if (s.bits == 16) {
                const uint32_t p = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
                if (s.rgb555) {
                    out[0] = Expand5((p >> 10) & 31);
                    out[1] = Expand5((p >> 5) & 31);
                } else {
                    out[0] = Expand5(p >> 11);
                    out[1] = Expand6((p >> 5) & 63);
                }
                out[2] = Expand5(p & 31);
            } else {
                const uint8_t* p = row + x * (s.bits / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
        }
    }
    return image;
}

RgbImage Scale(const RgbImage& image, int width, int height) {
    RgbImage scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.bytes.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int sy = int(int64_t(y) * image.height / height);
        const uint8_t* src = image.bytes.data() + size_t(sy) * image.width * 3;
        uint8_t* dst = scaled.bytes.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const int sx = int(int64_t(x) * image.width / width);
            std::memcpy(dst + 3 * x, src + 3 * sx, 3);
        }
    }
    return scaled;
}

bool WritePng(const std::string& path, const RgbImage& image) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.bytes.data()), image.width, image.height, 24, image.width * 3,
        SDL_PIXELFORMAT_RGB24);
    const bool ok = surface != nullptr && IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "sandglass-capture: cannot write '%s': %s\n", path.c_str(),
                     SDL_GetError());
    }
    SDL_FreeSurface(surface);
    return ok;
}

} // namespace capture
