// Surface conversion, scaling and PNG output through SDL_image.
#include "tools/capture/images.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/display_driver.h"

namespace capture {

namespace {

uint8_t Expand5(uint32_t v) {
    return uint8_t((v << 3) | (v >> 2));
}
uint8_t Expand6(uint32_t v) {
    return uint8_t((v << 2) | (v >> 4));
}

} // namespace

void SurfacePicture::Assign(const SurfaceView& view) {
    width = view.width;
    height = view.height;
    pitch = view.pitch;
    bits = view.bits;
    rgb555 = view.rgb555;
    bytes.assign(view.pixels, view.pixels + size_t(view.pitch) * view.height);
}

SurfacePicture SurfacePicture::CopyOf(const SurfaceView& view) {
    SurfacePicture copy;
    copy.Assign(view);
    return copy;
}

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

std::vector<SharpScaler::Tap> SharpScaler::Taps(int source, int whole, int area) {
    // Bilinear from the picture repeated `whole` times (source * whole samples)
    // to `area` samples, centres aligned; then back to the source's index.
    std::vector<Tap> taps(size_t(std::max(area, 0)));
    const int repeated = source * whole;
    for (int i = 0; i < area; ++i) {
        double u = (i + 0.5) * repeated / area - 0.5;
        u = std::clamp(u, 0.0, double(repeated - 1));
        const int at = int(u);
        const int next = std::min(at + 1, repeated - 1);
        const int weight = int((u - at) * 256.0 + 0.5);
        taps[size_t(i)] = {at / whole, next / whole, weight};
    }
    return taps;
}

SharpScaler::SharpScaler(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), width_(width), height_(height) {
    const platform::ScreenArea area = platform::MonitorArea(width, height);
    const platform::WholeScale whole =
        platform::SharpPrescale(sourceWidth, sourceHeight, area.width, area.height);
    areaX_ = area.x;
    areaY_ = area.y;
    columns_ = Taps(sourceWidth, whole.x, area.width);
    rows_ = Taps(sourceHeight, whole.y, area.height);
}

void SharpScaler::Scale(const RgbImage& image, uint8_t* out) const {
    std::memset(out, 0, size_t(width_) * height_ * 3);
    // Across first, once per source row; then down, once per output row.
    const size_t across = columns_.size() * 3;
    std::vector<uint16_t> wide(size_t(sourceHeight_) * across);
    for (int y = 0; y < sourceHeight_; ++y) {
        const uint8_t* src = image.bytes.data() + size_t(y) * sourceWidth_ * 3;
        uint16_t* dst = wide.data() + size_t(y) * across;
        for (const Tap& t : columns_) {
            const uint8_t* a = src + t.first * 3;
            const uint8_t* b = src + t.second * 3;
            for (int c = 0; c < 3; ++c) {
                *dst++ = uint16_t(a[c] * (256 - t.weight) + b[c] * t.weight); // 8.8 fixed
            }
        }
    }
    for (size_t y = 0; y < rows_.size(); ++y) {
        const Tap& t = rows_[y];
        const uint16_t* a = wide.data() + size_t(t.first) * across;
        const uint16_t* b = wide.data() + size_t(t.second) * across;
        uint8_t* dst = out + (size_t(areaY_) + y) * width_ * 3 + size_t(areaX_) * 3;
        for (size_t i = 0; i < across; ++i) {
            const uint32_t v =
                uint32_t(a[i]) * uint32_t(256 - t.weight) + uint32_t(b[i]) * t.weight;
            dst[i] = uint8_t((v + 32768) >> 16);
        }
    }
}

bool WritePng(const std::string& path, const RgbImage& image, const std::string& shown) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(image.bytes.data()), image.width, image.height, 24, image.width * 3,
        SDL_PIXELFORMAT_RGB24);
    const bool ok = surface != nullptr && IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "sandglass-capture: cannot write '%s': %s\n", shown.c_str(),
                     SDL_GetError());
    }
    SDL_FreeSurface(surface);
    return ok;
}

} // namespace capture
