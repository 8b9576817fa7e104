// Surface conversion, scaling and PNG output through libpng.
#include "tools/capture/images.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/display_driver.h"

namespace capture {

namespace {

// The top bits fill the freed low bits, so both ends of the range are reached: 31 gives 248 | 7 =
// 255, 16 gives 128 | 4 = 132, and 0 stays 0.
uint8_t Expand5(uint32_t v) {
    return uint8_t((v << 3) | (v >> 2));
}
// As Expand5 with two low bits to fill: 63 gives 252 | 3 = 255.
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
    // Whole rows are copied, padding included, so the pitch stays valid for the copy. The view
    // must be readable for pitch x height bytes, the last row's padding too.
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
                // Put together from bytes, low byte first, so neither the row's alignment nor the
                // machine's byte order matters.
                const uint32_t p = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
                if (s.rgb555) {
                    out[0] = Expand5((p >> 10) & 31);
                    out[1] = Expand5((p >> 5) & 31);
                } else {
                    // No mask is needed: p holds 16 bits, so the shift leaves just the five red
                    // bits.
                    out[0] = Expand5(p >> 11);
                    out[1] = Expand6((p >> 5) & 63);
                }
                out[2] = Expand5(p & 31);
            } else {
                // 24 and 32 bits differ only in the step, 3 or 4 bytes. The fourth byte is not
                // read.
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
    // Example: source 320, whole 4, area 1440 gives 1280 repeated samples. Output 1 falls at u =
    // 0.83, between samples 0 and 1, which are both source pixel 0, so it stays sharp. Output 4
    // falls at u = 3.5, between samples 3 and 4, that is pixels 0 and 1 at weight 128 each.
    const int repeated = source * whole;
    for (int i = 0; i < area; ++i) {
        double u = (i + 0.5) * repeated / area - 0.5;
        // When the area is larger than the repeated picture, the first centre lies below 0 and the
        // last beyond the final sample; clamping makes them repeat the edge pixel.
        u = std::clamp(u, 0.0, double(repeated - 1));
        const int at = int(u);
        const int next = std::min(at + 1, repeated - 1);
        // Rounded to 256ths. A fraction close to 1 gives 256, which takes the second sample alone.
        const int weight = int((u - at) * 256.0 + 0.5);
        taps[size_t(i)] = {at / whole, next / whole, weight};
    }
    return taps;
}

SharpScaler::SharpScaler(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), width_(width), height_(height) {
    // The taps cover only the area, not the whole frame; Scale adds the area's offset when it
    // writes.
    const platform::ScreenArea area = platform::MonitorArea(width, height);
    const platform::WholeScale whole =
        platform::SharpPrescale(sourceWidth, sourceHeight, area.width, area.height);
    areaX_ = area.x;
    areaY_ = area.y;
    columns_ = Taps(sourceWidth, whole.x, area.width);
    rows_ = Taps(sourceHeight, whole.y, area.height);
}

void SharpScaler::Scale(const RgbImage& image, uint8_t* out) const {
    // The passes below write only inside the area, so this is what makes the borders black,
    // whatever the buffer held before.
    std::memset(out, 0, size_t(width_) * height_ * 3);
    // Across first, once per source row; then down, once per output row.
    const size_t across = columns_.size() * 3;
    // 16 bits hold the unrounded result of the first pass: the weights sum to 256, so the largest
    // value is 255 x 256 = 65280. Rounding is left to the second pass and so happens once.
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
            // Both passes scale by 256, hence the shift by 16, with 32768 as one half for
            // rounding. White gives 65280 x 256 = 16711680, which shifts back to exactly 255.
            const uint32_t v =
                uint32_t(a[i]) * uint32_t(256 - t.weight) + uint32_t(b[i]) * t.weight;
            dst[i] = uint8_t((v + 32768) >> 16);
        }
    }
}

namespace {

// BT.709 in video range as 16.16 fixed point, for R, G, B of 0..255:
// Y = 16 + 219/255 (0.2126 R + 0.7152 G + 0.0722 B), Cb = 128 + 224/255
// (B - Y')/1.8556, Cr = 128 + 224/255 (R - Y')/1.5748, with Y' the unscaled luma.
constexpr int32_t Fixed(double v) {
    // The cast cuts towards zero, so the half is added away from zero to round negative
    // coefficients correctly as well.
    return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
constexpr double LumaScale = 219.0 / 255.0, ChromaScale = 224.0 / 255.0;
constexpr int32_t YR = Fixed(0.2126 * LumaScale), YG = Fixed(0.7152 * LumaScale),
                  YB = Fixed(0.0722 * LumaScale);
constexpr int32_t UR = Fixed(-0.2126 / 1.8556 * ChromaScale),
                  UG = Fixed(-0.7152 / 1.8556 * ChromaScale), UB = Fixed(0.5 * ChromaScale);
constexpr int32_t VR = Fixed(0.5 * ChromaScale), VG = Fixed(-0.7152 / 1.5748 * ChromaScale),
                  VB = Fixed(-0.0722 / 1.5748 * ChromaScale);

uint8_t Clamp8(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

} // namespace

void RgbToYuv420Bt709(const uint8_t* rgb, int width, int height, uint8_t* yuv) {
    const size_t stride = size_t(width) * 3;
    // The three planes lie back to back, so `yuv` needs width x height x 3 / 2 bytes: for
    // 1440x1080, 1555200 of Y and then 388800 each of Cb and Cr.
    uint8_t* y = yuv;
    uint8_t* cb = yuv + size_t(width) * height;
    uint8_t* cr = cb + size_t(width / 2) * (height / 2);
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = rgb + size_t(row) * stride;
        // 16 << 16 is the black level and 32768 rounds. White comes to 219 + 16 = 235, black to
        // 16.
        for (int x = 0; x < width; ++x, p += 3) {
            *y++ = Clamp8((YR * p[0] + YG * p[1] + YB * p[2] + (16 << 16) + 32768) >> 16);
        }
    }
    // Each step reads two rows and two columns, so an odd width or height would read past the
    // picture.
    for (int row = 0; row < height; row += 2) {
        const uint8_t* a = rgb + size_t(row) * stride;
        const uint8_t* b = a + stride;
        for (int x = 0; x < width; x += 2, a += 6, b += 6) {
            // Sums of four: the coefficients take them as four times the mean.
            const int32_t r = a[0] + a[3] + b[0] + b[3];
            // The shift by 18 below is 16 for the fixed point and 2 for the sum of four. The
            // offset 128 therefore appears as 512 << 16, and one half as 131072. The chroma
            // coefficients cancel for grey, which gives 128 in both planes.
            const int32_t g = a[1] + a[4] + b[1] + b[4];
            const int32_t bl = a[2] + a[5] + b[2] + b[5];
            *cb++ = Clamp8((UR * r + UG * g + UB * bl + (512 << 16) + 131072) >> 18);
            *cr++ = Clamp8((VR * r + VG * g + VB * bl + (512 << 16) + 131072) >> 18);
        }
    }
}

namespace {

// libpng reports through these; the message is kept for our own line.
struct PngError {
    char text[200] = "";
};

// libpng does not expect its error handler to return. The jump lands at the setjmp in EncodePng;
// the message is copied first, cut to 199 characters.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

// Without a handler of ours libpng would print warnings on standard error itself.
void OnPngWarning(png_structp, png_const_charp) {}

// Writes the rows to `file`; false with `error` set when libpng fails. No
// object with a destructor lives between the setjmp and libpng's longjmp.
bool EncodePng(std::FILE* file, const RgbImage& image, png_bytep* rows, PngError* error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Reached when either struct could not be made; destroying a null png struct does nothing.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error->text, sizeof error->text, "out of memory");
        return false;
    }
    // Zero on the first pass, nonzero when OnPngError jumps back. It has to be set before the
    // first call that can fail while writing, since the jump needs a live target.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // zlib's fastest level and no row filters: some seven times faster than
    // the defaults, and smaller for these flat pictures.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePng(std::FILE* file, const std::string& path, const RgbImage& image) {
    // errno still has to be the one from the failed open, so nothing that may change it belongs
    // between that open and this line.
    if (file == nullptr) {
        std::fprintf(stderr, "sandglass-capture: cannot write '%s': %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::vector<png_bytep> rows(size_t(std::max(image.height, 0)));
    for (size_t y = 0; y < rows.size(); ++y) {
        // libpng's signature wants non-const rows, but writing only reads them.
        rows[y] = const_cast<png_bytep>(image.bytes.data() + y * size_t(image.width) * 3);
    }
    PngError error;
    bool ok = EncodePng(file, image, rows.data(), &error);
    // The flush brings out write errors still hidden in the buffer, such as a full disk. `ok`
    // stands last so that the flush runs even after libpng has failed.
    ok = std::fflush(file) == 0 && std::ferror(file) == 0 && ok;
    // Closed on failure too, as the caller hands the file over for good; an error on closing also
    // counts as a failed write.
    if (std::fclose(file) != 0) {
        ok = false;
    }
    if (!ok) {
        // libpng's own message comes first when there is one; an empty text means the flush or the
        // close failed, and errno tells why.
        std::fprintf(stderr, "sandglass-capture: cannot write '%s': %s\n", path.c_str(),
                     error.text[0] ? error.text : std::strerror(errno));
    }
    return ok;
}

} // namespace capture
