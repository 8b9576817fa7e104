// The presentation's conversions and copies beside SDL doing the same work on
// the same buffers: SDL_ConvertPixels for the plain conversions and copies,
// SDL_BlitScaled for the doubled kinds. Each iteration times ours and then
// SDL's, so both see the same caches; the "ratio" counter is ours / SDL's.
// With pixman installed, the 32-to-565 reduction also runs beside pixman's
// (x_pixman = ours / pixman's).
#include <benchmark/benchmark.h>

#include <SDL.h>
#if defined(SANDGLASS_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"
#include "framework/present.h"

namespace {

// Which SDL call a case is timed against. BlitScaled stretches the picture to twice its size,
// while Convert keeps it 1:1.
enum class Reference { Convert, BlitScaled };

// One registered benchmark. The format and mode numbers are looked up in the mode tables, which
// give the sizes and depths that Run works with.
struct Case {
    int format;
    int mode;
    bool rgb555;
    bool conversionOnly; // CopyKind none: the conversion into ConversionScratch alone
    Reference reference;
};

// The SDL format for a depth in bits. The rgb555 flag matters only at 16 bits.
uint32_t SdlFormat(int32_t bits, bool rgb555) {
    switch (bits) {
    case 16:
        return rgb555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
    case 24:
        // BGR24 puts blue first in memory, the order a little-endian 32-bit pixel also has.
        return SDL_PIXELFORMAT_BGR24;
    default:
        // SDL's RGB888 takes 32 bits per pixel, with the top byte unused. Any depth other than 16
        // or 24 ends up here.
        return SDL_PIXELFORMAT_RGB888;
    }
}

// Sets the display globals for one case, builds a memory surface, then times PresentFrame and its
// rival on it. The order matters: sizes first, then the surface, then SetupConversion, and only
// after that are FrameBuffer and ConversionScratch read.
void Run(benchmark::State& state, Case c) {
    Settings.frameFormat = static_cast<uint8_t>(c.format);
    Settings.displayMode = static_cast<uint8_t>(c.mode);
    Settings.interlaced = 0;
    LookupFrameFormat(c.format, &FrameWidth, &FrameHeight, &FrameBits);
    LookupDisplayMode(c.mode, &DisplayWidth, &DisplayHeight, &DisplayBits);
    platform::SetSurfaceOptions({0, c.rgb555});
    platform::SurfacePtr surface(
        platform::CreateMemorySurface(DisplayWidth, DisplayHeight, DisplayBits));
    // Back to the defaults at once, so the 555 choice does not carry over to surfaces made later
    // in the process.
    platform::SetSurfaceOptions({});
    PrimarySurface = surface.get();
    // The lock is taken only to learn the address and fill SurfaceDesc. The loop writes through
    // that address, and the surface lives until Run returns.
    SurfaceAddress = platform::LockSurface(PrimarySurface, &SurfaceDesc);
    platform::UnlockSurface(PrimarySurface);
    SetupConversion();

    const size_t frameBytes = static_cast<size_t>(FrameWidth) * FrameHeight * (FrameBits / 8);
    auto* picture = static_cast<uint8_t*>(FrameBuffer);
    for (size_t i = 0; i < frameBytes; ++i) {
        // A fixed scramble, so each run converts the same varied picture: byte 0 is 0, byte 1 is
        // 2654435761 >> 13 = 324027, cut to 187, and byte 2 is 119.
        picture[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    }
    if (c.conversionOnly) {
        // Written after SetupConversion, so this is the value in force when the loop starts.
        CopyKind = ConversionNone;
    }

    // SDL's view of the same buffers.
    const uint32_t sourceFormat = SdlFormat(FrameBits, false);
    const int sourcePitch = FrameWidth * (FrameBits / 8);
    uint32_t targetFormat = SdlFormat(DisplayBits, Rgb555);
    void* target = SurfaceAddress;
    int targetPitch = Pitch;
    if (c.conversionOnly) { // into the scratch picture, as ours does
        targetFormat = SdlFormat(16, Rgb555);
        target = ConversionScratch;
        targetPitch = FrameWidth * 2;
    }
    // Both surfaces wrap memory they do not own. SDL_FreeSurface leaves those pixels alone, so the
    // buffers have to outlive the wrappers.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(picture, FrameWidth, FrameHeight,
                                                           FrameBits, sourcePitch, sourceFormat);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(
        SurfaceAddress, DisplayWidth, DisplayHeight, DisplayBits, Pitch, targetFormat);
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    // Centred vertically: a 320x200 frame on a 640x480 display gives a 640x400 rectangle starting
    // at row (480 - 400) / 2 = 40.
    SDL_Rect doubled{0, (DisplayHeight - 2 * FrameHeight) / 2, 2 * FrameWidth, 2 * FrameHeight};
    // Unscaled pictures are centred too: 200 rows on a 240-row display start at row 20. The
    // scratch picture has no border, so there both offsets are 0.
    const int32_t top = c.conversionOnly ? 0 : (DisplayHeight - FrameHeight) / 2;
    const int32_t left = c.conversionOnly ? 0 : (DisplayWidth - FrameWidth) / 2;
    uint8_t* convertTarget = static_cast<uint8_t*>(target) +
                             static_cast<ptrdiff_t>(top) * targetPitch +
                             left * BytesPerPixel(c.conversionOnly ? 16 : DisplayBits);

#if defined(SANDGLASS_HAVE_PIXMAN)
    // pixman beside the 32-to-565 reduction alone: the same picture into the scratch.
    const bool withPixman = c.conversionOnly && FrameBits == 32;
    // Made for every case, but composited only when withPixman holds. Strides are in bytes.
    pixman_image_t* pixmanFrom =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, FrameWidth, FrameHeight,
                                 reinterpret_cast<uint32_t*>(picture), sourcePitch);
    pixman_image_t* pixmanTo =
        pixman_image_create_bits(PIXMAN_r5g6b5, FrameWidth, FrameHeight,
                                 reinterpret_cast<uint32_t*>(ConversionScratch), FrameWidth * 2);
    double pixman = 0;
#endif
    using Clock = std::chrono::steady_clock;
    double ours = 0;
    double sdl = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PresentFrame(SurfaceAddress, picture);
        const auto t1 = Clock::now();
        if (c.reference == Reference::Convert) {
            SDL_ConvertPixels(FrameWidth, FrameHeight, sourceFormat, picture, sourcePitch,
                              targetFormat, convertTarget, targetPitch);
        } else {
            SDL_BlitScaled(from, nullptr, to, &doubled);
        }
        const auto t2 = Clock::now();
        // Placed after t2, so the barrier is charged to neither side.
        benchmark::ClobberMemory();
        const double ourTime = std::chrono::duration<double>(t1 - t0).count();
        ours += ourTime;
        sdl += std::chrono::duration<double>(t2 - t1).count();
        // Only PresentFrame's time is reported, so the benchmark's time column and its iteration
        // count leave out SDL and pixman. This needs UseManualTime at registration.
        state.SetIterationTime(ourTime);
#if defined(SANDGLASS_HAVE_PIXMAN)
        // Runs after t2 and keeps its own sum, so it adds nothing to ours or sdl.
        if (withPixman) {
            const auto t3 = Clock::now();
            pixman_image_composite32(PIXMAN_OP_SRC, pixmanFrom, nullptr, pixmanTo, 0, 0, 0, 0, 0, 0,
                                     FrameWidth, FrameHeight);
            benchmark::ClobberMemory();
            pixman += std::chrono::duration<double>(Clock::now() - t3).count();
        }
#endif
    }
    const double n = static_cast<double>(state.iterations());
    // Mean microseconds per call: 0.05 s over 1000 iterations gives 50.
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["sdl_us"] = sdl / n * 1e6;
    // Below 1 means PresentFrame was the faster. The iteration count cancels out.
    state.counters["ratio"] = ours / sdl;
#if defined(SANDGLASS_HAVE_PIXMAN)
    if (withPixman) {
        state.counters["pixman_us"] = pixman / n * 1e6;
        state.counters["x_pixman"] = ours / pixman;
    }
    pixman_image_unref(pixmanFrom);
    pixman_image_unref(pixmanTo);
#endif

    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    // The surface is destroyed when Run returns, so the global must not keep pointing to it.
    PrimarySurface = nullptr;
    // Freed after the SDL and pixman wrappers are gone, and cleared so that no stale pointer is
    // left for the next case.
    std::free(FrameMemory);
    FrameMemory = nullptr;
}

// clang-format off
BENCHMARK_CAPTURE(Run, Reduce32To565,  Case{1, 2, false, true, Reference::Convert})->UseManualTime();
// The one case with rgb555 set: the source is still described as 565, so SDL has a real conversion
// to do.
BENCHMARK_CAPTURE(Run, Convert565To555, Case{0, 2, true, true, Reference::Convert})->UseManualTime();
BENCHMARK_CAPTURE(Run, Kind1_320x240x16, Case{0, 5, false, false, Reference::Convert})->UseManualTime();
// The 640x480 cases use BlitScaled, since there the picture is doubled.
BENCHMARK_CAPTURE(Run, Kind20_640x480x16, Case{0, 14, false, false, Reference::BlitScaled})->UseManualTime();
BENCHMARK_CAPTURE(Run, Kind100_320x240x24, Case{1, 6, false, false, Reference::Convert})->UseManualTime();
BENCHMARK_CAPTURE(Run, Kind300_640x480x24, Case{1, 15, false, false, Reference::BlitScaled})->UseManualTime();
BENCHMARK_CAPTURE(Run, Kind2000_640x480x32, Case{1, 16, false, false, Reference::BlitScaled})->UseManualTime();
// clang-format on

} // namespace
