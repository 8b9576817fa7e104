// PresentFrame: the per-frame conversions into ConversionScratch and the
// eleven copy routines into the locked primary surface.
//
//   1. pixel conversions (32 to 565, 565 to 555), before the lock
//   2. copy routines, one per CopyKind
//   3. PresentFrame
//
// Pictures and surface memory are reached through memcpy loads and stores:
// the toolkit writes pictures as 16-bit pixels, a test pitch need not keep
// rows aligned, and the compiler turns these into plain moves.
#include "framework/present.h"
#include "framework/present_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstring>

#include "framework/display_state.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"
#include "framework/screen_timing.h"
#include "platform/clock.h"

namespace {

// ---- 1. pixel conversions -------------------------------------------------

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void Store64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}
inline void Store16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline void Store24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// 0x00RRGGBB to RGB565, dropping the low bits: no rounding, no dithering.
inline uint16_t To565(uint32_t s) {
    return static_cast<uint16_t>(((s & 0xF80000) >> 8) | ((s & 0xFC00) >> 5) | ((s & 0xF8) >> 3));
}

} // namespace

void Reduce32To565Portable(const uint8_t* source, uint8_t* target, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        Store16(target + 2 * i, To565(Load32(source + 4 * i)));
    }
}

#if defined(__SSE2__)
// Sixteen pixels a step. Red and blue (their low bits cleared) meet in one
// multiply-add as 32 x (blue / 8 + red / 8 * 2048), which leaves bits 10..15
// free for green as it stands; shifted up by 11 that is the 565 value in the
// top half of each 32-bit lane, which the arithmetic shift brings down
// sign-extended, so that the signed pack keeps all 16 bits.
void Reduce32To565(const uint8_t* source, uint8_t* target, size_t pixels) {
    const __m128i redBlue = _mm_set1_epi32(0x00F800F8);
    const __m128i green = _mm_set1_epi32(0xFC00);
    const __m128i weights = _mm_set1_epi32(8192 << 16 | 4);
    const auto reduce = [&](const uint8_t* from) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i rb = _mm_madd_epi16(_mm_and_si128(s, redBlue), weights);
        return _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(rb, _mm_and_si128(s, green)), 11), 16);
    };
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const uint8_t* from = source + 4 * i;
        auto* to = reinterpret_cast<__m128i*>(target + 2 * i);
        _mm_storeu_si128(to, _mm_packs_epi32(reduce(from), reduce(from + 16)));
        _mm_storeu_si128(to + 1, _mm_packs_epi32(reduce(from + 32), reduce(from + 48)));
    }
    Reduce32To565Portable(source + 4 * i, target + 2 * i, pixels - i);
}
#else
void Reduce32To565(const uint8_t* source, uint8_t* target, size_t pixels) {
    Reduce32To565Portable(source, target, pixels);
}
#endif

namespace {

// RGB565 to RGB555, two pixels per word; may run in place. Shifting the whole
// word moves the upper pixel's lowest blue bit into bit 15, which the mask drops.
void Convert565To555(const uint8_t* source, uint8_t* target, size_t pixels) {
    constexpr size_t Block = 16; // words: the compiler turns the block into vector code
    const size_t pairs = pixels / 2;
    size_t i = 0;
    for (; i + Block <= pairs; i += Block) {
        uint32_t words[Block];
        std::memcpy(words, source + 4 * i, sizeof words);
        for (size_t k = 0; k < Block; ++k) {
            words[k] = ((words[k] >> 1) & 0x7FE07FE0u) | (words[k] & 0x001F001Fu);
        }
        std::memcpy(target + 4 * i, words, sizeof words);
    }
    for (; i < pairs; ++i) {
        const uint32_t w = Load32(source + 4 * i);
        Store32(target + 4 * i, ((w >> 1) & 0x7FE07FE0u) | (w & 0x001F001Fu));
    }
    if (pixels % 2 != 0) {
        const uint16_t p = Load16(source + 2 * (pixels - 1));
        Store16(target + 2 * (pixels - 1),
                static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x001F)));
    }
}

// ---- 2. copy routines -------------------------------------------------------
// Each writes `rows` rows; `rowBytes` is what one row writes, and the
// destination moves on by rowBytes plus `step`, so rows start one (or, doubled,
// two) Pitch apart.

void CopyRows(uint8_t* target, const uint8_t* source, size_t rowBytes, size_t sourceRowBytes,
              int32_t rows, ptrdiff_t step) {
    if (step == 0 && rowBytes == sourceRowBytes) { // rows back to back on both sides
        std::memcpy(target, source, rowBytes * static_cast<size_t>(rows));
        return;
    }
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(target, source, rowBytes);
        target += static_cast<ptrdiff_t>(rowBytes) + step;
        source += sourceRowBytes;
    }
}

// Each 16-bit pixel p as the word (p << 16) | p, on one row or two.
void CopyDoubled16(uint8_t* target, const uint8_t* source, int32_t width, int32_t rows,
                   ptrdiff_t pitch, ptrdiff_t step, bool interlaced) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* second = target + pitch;
        int32_t x = 0;
        for (; x + 1 < width; x += 2) {
            const uint32_t pair = Load32(source + 2 * x);
            const uint64_t a = pair & 0xFFFF;
            const uint64_t b = pair >> 16;
            const uint64_t words = (a | a << 16) | (b | b << 16) << 32;
            Store64(target + 4 * x, words);
            if (!interlaced) {
                Store64(second + 4 * x, words);
            }
        }
        if (x < width) {
            const uint32_t p = Load16(source + 2 * x);
            Store32(target + 4 * x, p | p << 16);
            if (!interlaced) {
                Store32(second + 4 * x, p | p << 16);
            }
        }
        target += static_cast<ptrdiff_t>(rowBytes) + step;
        source += static_cast<size_t>(width) * 2;
    }
}

// Four 0x00RRGGBB pixels as twelve bytes blue, green, red, in three word
// stores; a row's tail goes pixel by pixel, three bytes each, so nothing is
// written past its last pixel.
void Pack24(uint8_t* target, const uint8_t* source, int32_t width) {
    int32_t x = 0;
    for (; x + 3 < width; x += 4) {
        const uint32_t p0 = Load32(source + 4 * x);
        const uint32_t p1 = Load32(source + 4 * x + 4);
        const uint32_t p2 = Load32(source + 4 * x + 8);
        const uint32_t p3 = Load32(source + 4 * x + 12);
        uint8_t* d = target + 3 * x;
        Store32(d, (p0 & 0xFFFFFF) | p1 << 24);
        Store32(d + 4, ((p1 >> 8) & 0xFFFF) | p2 << 16);
        Store32(d + 8, ((p2 >> 16) & 0xFF) | p3 << 8);
    }
    for (; x < width; ++x) {
        Store24(target + 3 * x, Load32(source + 4 * x));
    }
}

void Copy24(uint8_t* target, const uint8_t* source, int32_t width, int32_t rows, ptrdiff_t step) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * 3;
    for (int32_t y = 0; y < rows; ++y) {
        Pack24(target, source, width);
        target += rowBytes + step;
        source += static_cast<size_t>(width) * 4;
    }
}

// Each pixel as six bytes (the pixel twice), two pixels in three word stores.
void PackDoubled24(uint8_t* target, const uint8_t* source, int32_t width) {
    int32_t x = 0;
    for (; x + 1 < width; x += 2) {
        const uint32_t a = Load32(source + 4 * x);
        const uint32_t b = Load32(source + 4 * x + 4);
        uint8_t* d = target + 6 * x;
        Store32(d, (a & 0xFFFFFF) | a << 24);
        Store32(d + 4, ((a >> 8) & 0xFFFF) | b << 16);
        Store32(d + 8, ((b >> 16) & 0xFF) | b << 8);
    }
    if (x < width) {
        const uint32_t a = Load32(source + 4 * x);
        Store24(target + 6 * x, a);
        Store24(target + 6 * x + 3, a);
    }
}

void CopyDoubled24(uint8_t* target, const uint8_t* source, int32_t width, int32_t rows,
                   ptrdiff_t pitch, ptrdiff_t step, bool interlaced) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * 6;
    for (int32_t y = 0; y < rows; ++y) {
        PackDoubled24(target, source, width);
        if (!interlaced) {
            std::memcpy(target + pitch, target, static_cast<size_t>(rowBytes));
        }
        target += rowBytes + step;
        source += static_cast<size_t>(width) * 4;
    }
}

// Each 32-bit pixel as two equal words, on one row or two.
void CopyDoubled32(uint8_t* target, const uint8_t* source, int32_t width, int32_t rows,
                   ptrdiff_t pitch, ptrdiff_t step, bool interlaced) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * 8;
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* second = target + pitch;
        for (int32_t x = 0; x < width; ++x) {
            const uint64_t p = Load32(source + 4 * x);
            const uint64_t words = p | p << 32;
            Store64(target + 8 * x, words);
            if (!interlaced) {
                Store64(second + 8 * x, words);
            }
        }
        target += rowBytes + step;
        source += static_cast<size_t>(width) * 4;
    }
}

void Copy(uint8_t* surface, const uint8_t* source) {
    const int32_t w = FrameWidth;
    const int32_t h = FrameHeight;
    const ptrdiff_t skip = RowSkip;
    const ptrdiff_t pitch = Pitch;
    const bool interlaced = Interlaced != 0;
    const size_t displayBytes = static_cast<size_t>(BytesPerPixel(DisplayBits));
    const size_t centredRow = static_cast<size_t>(w) * displayBytes;
    switch (CopyKind) {
    case CopyFullWidth:
        CopyRows(surface + TopOffset, source, static_cast<size_t>(RowDwords) * 4, centredRow, h,
                 skip);
        break;
    case Copy16Centred320In512:
    case Copy16Centred512In640:
    case Copy32Centred320In512:
    case Copy32Centred512In640:
        CopyRows(surface + TopOffset + LeftOffset, source, centredRow, centredRow, h, skip);
        break;
    case Copy16Doubled:
        CopyDoubled16(surface + DoubledTopOffset, source, w, h, pitch, 2 * skip, interlaced);
        break;
    case Copy32To24FullWidth:
        Copy24(surface + TopOffset, source, w, h, skip);
        break;
    case Copy32To24Centred320In512:
    case Copy32To24Centred512In640:
        Copy24(surface + TopOffset + LeftOffset, source, w, h, skip);
        break;
    case Copy32To24Doubled:
        CopyDoubled24(surface + DoubledTopOffset, source, w, h, pitch, 2 * skip, interlaced);
        break;
    case Copy32Doubled:
        CopyDoubled32(surface + DoubledTopOffset, source, w, h, pitch, 2 * skip, interlaced);
        break;
    default: // none, or a pair outside the selection table: nothing is drawn
        break;
    }
}

} // namespace

// ---- 3. PresentFrame --------------------------------------------------------

namespace {
void (*PresentObserver)(const void* picture);
} // namespace

void SetPresentObserver(void (*observer)(const void* picture)) {
    PresentObserver = observer;
}

void PresentFrame(void* surfaceAddress, const void* picture) {
    platform::clock::FramePresented();
    if (PresentObserver != nullptr) {
        PresentObserver(picture);
    }
    const size_t pixels = static_cast<size_t>(FrameWidth) * static_cast<size_t>(FrameHeight);
    const uint8_t* source = static_cast<const uint8_t*>(picture);
    uint8_t* scratch = static_cast<uint8_t*>(ConversionScratch);
    if (PreConvert == From32To565) {
        Reduce32To565(source, scratch, pixels);
        source = scratch;
    }
    if (Rgb555) {
        Convert565To555(source, scratch, pixels);
        source = scratch;
    }
    if (platform::LockSurface(PrimarySurface, &SurfaceDesc) == nullptr) {
        NoteFrameShown(false);
        return; // a lost surface: the frame is dropped, and there is nothing to unlock
    }
    Copy(static_cast<uint8_t*>(surfaceAddress), source);
    platform::UnlockSurface(PrimarySurface);
    NoteFrameShown(true);
}
