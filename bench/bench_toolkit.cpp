// Speed of the toolkit's whole-frame operations and of the rotated-sprite
// draws at the sizes the show uses. Each benchmark also reports x_memcpy: its
// time per call divided by the time of one memcpy of 128000 bytes (a 16-bit
// frame) measured in this same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#if defined(SANDGLASS_HAVE_PIXMAN)
#include <pixman.h>
#endif

#include "framework/shared_state.h"
#include "toolkit/fade16.h"
#include "toolkit/toolkit.h"

namespace {

constexpr size_t FrameBytes = 128000;

// Seconds per memcpy of one frame: the median of timed batches, so that a
// busy moment on a shared machine moves the reference little.
double MemcpySeconds() {
    static std::vector<uint8_t> from(FrameBytes, 1);
    static std::vector<uint8_t> to(FrameBytes);
    std::vector<double> batches;
    for (int batch = 0; batch < 31; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < 20; ++n) {
            std::memcpy(to.data(), from.data(), FrameBytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        batches.push_back(took.count() / 20);
    }
    std::nth_element(batches.begin(), batches.begin() + 15, batches.end());
    return batches[15];
}

// Times the benchmark's loop and reports x_memcpy: the time per iteration over
// the time of one memcpy, measured just before and just after the loop (the
// mean of the two), so that both see the machine in the same state.
class RatioToMemcpy {
public:
    explicit RatioToMemcpy(benchmark::State& state)
        : state_(state), before_(MemcpySeconds()), start_(std::chrono::steady_clock::now()) {}
    ~RatioToMemcpy() {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        const double perIteration = took.count() / static_cast<double>(state_.iterations());
        const double reference = (before_ + MemcpySeconds()) / 2;
        state_.counters["x_memcpy"] = perIteration / reference;
    }
    RatioToMemcpy(const RatioToMemcpy&) = delete;
    RatioToMemcpy& operator=(const RatioToMemcpy&) = delete;

private:
    benchmark::State& state_;
    double before_;
    std::chrono::steady_clock::time_point start_;
};

std::vector<uint16_t> RandomFrame(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(FramePixelCount);
    for (auto& p : v) {
        p = static_cast<uint16_t>(rng());
    }
    return v;
}

struct Inputs {
    std::vector<uint16_t> a = RandomFrame(1);
    std::vector<uint16_t> b = RandomFrame(2);
    std::vector<uint8_t> shade = std::vector<uint8_t>(FramePixelCount);
    std::vector<uint16_t> texture = std::vector<uint16_t>(65536);
    std::vector<uint32_t> tunnel = std::vector<uint32_t>(FramePixelCount);
    Inputs() {
        BuildTrigTables();
        std::mt19937 rng(3);
        for (auto& t : texture) {
            t = static_cast<uint16_t>(rng());
        }
        // A tunnel-like map: angle and inverse distance, as the show's maps are.
        for (int32_t y = 0; y < FrameRowCount; ++y) {
            for (int32_t x = 0; x < FrameRowPixels; ++x) {
                const double dx = x - 160.0;
                const double dy = y - 100.0;
                const double d = std::sqrt(dx * dx + dy * dy) + 1.0;
                const uint32_t u = static_cast<uint32_t>(std::atan2(dy, dx) * 128 / M_PI) & 255;
                const uint32_t v = static_cast<uint32_t>(4096.0 / d) & 255;
                tunnel[y * FrameRowPixels + x] = (v << 8) | u;
                shade[y * FrameRowPixels + x] = static_cast<uint8_t>(std::min(31.0, d / 6));
            }
        }
    }
};
Inputs& In() {
    static Inputs inputs;
    return inputs;
}

// ---- reference -------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(FrameBytes, 1);
    std::vector<uint8_t> to(FrameBytes);
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy)->UseRealTime();

// ---- 16-bit whole-frame operations ----------------------------------------------

void BM_FadeFrame(benchmark::State& state) {
    std::vector<uint16_t> frame = In().a;
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        FadeFrame(frame.data(), 31); // 31 keeps the picture from going black
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FadeFrame)->UseRealTime();

void BM_FadeFrameFrom(benchmark::State& state) {
    std::vector<uint16_t> frame(FramePixelCount);
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        FadeFrameFrom(frame.data(), In().a.data(), 19);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FadeFrameFrom)->UseRealTime();

void BM_ShadeFrame(benchmark::State& state) {
    std::vector<uint16_t> frame = In().a;
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        ShadeFrame(frame.data(), In().shade.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadeFrame)->UseRealTime();

void BM_CrossFade(benchmark::State& state) {
    std::vector<uint16_t> frame = In().a;
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        CrossFade(frame.data(), In().b.data(), 13);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CrossFade)->UseRealTime();

// Each form of the 16-bit family that this processor runs (portable, SSE2,
// AVX2, AVX-512BW: the first argument counts them from the portable one), on
// the whole frame, one operation per second argument: fade, fade from, shade,
// cross-fade. The operations above run the last form.
void BM_Fade16Form(benchmark::State& state) {
    const auto forms = Fade16Forms();
    const size_t index = size_t(state.range(0));
    if (index >= forms.size()) {
        state.SkipWithError("this processor does not run that form");
        return;
    }
    const Fade16Kernels& form = *forms[index];
    state.SetLabel(form.name);
    std::vector<uint16_t> frame = In().a;
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        switch (state.range(1)) {
        case 0:
            form.fadeFrom(frame.data(), frame.data(), FramePixelCount, 31);
            break;
        case 1:
            form.fadeFrom(frame.data(), In().a.data(), FramePixelCount, 19);
            break;
        case 2:
            form.shade(frame.data(), In().shade.data(), FramePixelCount);
            break;
        default:
            form.crossFade(frame.data(), In().b.data(), FramePixelCount, 13);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Fade16Form)
    ->ArgNames({"form", "op"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})
    ->UseRealTime();

void BM_DrawTextureMap(benchmark::State& state) {
    std::vector<uint16_t> frame(FramePixelCount);
    uint8_t du = 0;
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        DrawTextureMap(frame.data(), In().texture.data(), In().tunnel.data(), du, du * 3);
        ++du;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTextureMap)->UseRealTime();

// ---- rotated sprites at the show's sizes ------------------------------------

// Sprites shaped like the show's: an opaque silhouette (an ellipse filling
// the picture) on the key colour, with a few key-coloured holes inside.
Picture MakeSprite(std::vector<uint16_t>& pixels, int32_t w, int32_t h) {
    std::mt19937 rng(static_cast<uint32_t>(w * 1000 + h));
    pixels.resize(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w * 2 - 1;
            const double dy = (y + 0.5) / h * 2 - 1;
            const double r = dx * dx + dy * dy;
            const bool key = r > 1.0 || (r > 0.30 && r < 0.36);
            pixels[y * w + x] = key ? KeyColour16 : static_cast<uint16_t>(rng() & 0xF7DE);
        }
    }
    return Picture{pixels.data(), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

// A line of text: letters of 4 to 9 columns with gaps of 1 to 3, and a key
// row above and below.
Picture MakeText(std::vector<uint16_t>& pixels, int32_t w, int32_t h) {
    std::mt19937 rng(static_cast<uint32_t>(w * 1000 + h));
    pixels.assign(static_cast<size_t>(w) * h, KeyColour16);
    for (int32_t x = 0; x < w;) {
        const int32_t letter = 4 + static_cast<int32_t>(rng() % 6);
        for (int32_t k = x; k < std::min(w, x + letter); ++k) {
            for (int32_t y = 2; y < h - 2; ++y) {
                if ((k - x == 0 || k - x == letter - 1 || y < 4 || y > h - 5 || rng() % 3 == 0)) {
                    pixels[y * w + k] = static_cast<uint16_t>(rng() & 0xF7DE);
                }
            }
        }
        x += letter + 1 + static_cast<int32_t>(rng() % 3);
    }
    return Picture{pixels.data(), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

// Part one's presents logo: blended, 220x19 at zooms 3, 2 and 1.
void BM_RotatedBlend220x19(benchmark::State& state) {
    std::vector<uint16_t> pixels;
    const Picture sprite = MakeText(pixels, 220, 19);
    std::vector<uint16_t> frame = In().a;
    const float zoom = static_cast<float>(state.range(0));
    uint8_t angle = 0;
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        DrawRotatedSpriteBlend(frame.data(), sprite, 160, 100, angle++, zoom, 20);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RotatedBlend220x19)->DenseRange(1, 3)->UseRealTime();

// Part three's tunnel sprite: 85x150 half a turn, zoom 1..10.
void BM_Rotated85x150(benchmark::State& state) {
    std::vector<uint16_t> pixels;
    const Picture sprite = MakeSprite(pixels, 85, 150);
    std::vector<uint16_t> frame = In().a;
    const float zoom = static_cast<float>(state.range(0));
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        DrawRotatedSprite(frame.data(), sprite, 160, 100, 128, zoom);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Rotated85x150)->DenseRange(1, 10)->UseRealTime();

// Part five's sprite: 84x137 at its own size, turning.
void BM_Rotated84x137(benchmark::State& state) {
    std::vector<uint16_t> pixels;
    const Picture sprite = MakeSprite(pixels, 84, 137);
    std::vector<uint16_t> frame = In().a;
    uint8_t angle = 0;
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        DrawRotatedSprite(frame.data(), sprite, 160, 100, angle++, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Rotated84x137)->UseRealTime();

// ---- 32-bit whole-frame operations ------------------------------------------

std::vector<uint32_t> RandomFrame32(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(FramePixelCount);
    for (auto& p : v) {
        p = rng() & 0x00FFFFFF;
    }
    return v;
}

void BM_ScaleChannels32(benchmark::State& state) {
    std::vector<uint32_t> frame = RandomFrame32(4);
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        ScaleChannels32(frame.data(), 256);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleChannels32)->UseRealTime();

void BM_ScaleChannelsCopy32(benchmark::State& state) {
    const std::vector<uint32_t> source = RandomFrame32(5);
    std::vector<uint32_t> frame(FramePixelCount);
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        ScaleChannelsCopy32(frame.data(), source.data(), 200);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleChannelsCopy32)->UseRealTime();

void BM_CrossFade32(benchmark::State& state) {
    std::vector<uint32_t> frame = RandomFrame32(6);
    const std::vector<uint32_t> other = RandomFrame32(7);
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        CrossFade32(frame.data(), other.data(), 128);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CrossFade32)->UseRealTime();

// A whole 320x200 picture added onto the frame; arg 1 = the 64-bit path.
void BM_BlitAdd32(benchmark::State& state) {
    std::vector<uint32_t> frame = RandomFrame32(8);
    std::vector<uint32_t> pixels = RandomFrame32(9);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] &= 0x003F3F3F; // keep the sums from all saturating at once
    }
    const Picture32 picture{pixels.data(), 320, 200};
    UseMmx = static_cast<int32_t>(state.range(0));
    const RatioToMemcpy ratio(state);
    for (auto _ : state) {
        BlitAdd32(frame.data(), picture, 0, 0);
        benchmark::ClobberMemory();
    }
    UseMmx = 0;
}
BENCHMARK(BM_BlitAdd32)->Arg(0)->Arg(1)->UseRealTime();

// ---- beside pixman -------------------------------------------------------------
// The same work done by pixman on the same 320 x 200 buffers, timed in the same
// iteration as ours, so both see the same caches: ours_us, pixman_us and
// x_pixman (ours / pixman). pixman scales by a / 255 with rounding where we
// take (k * f) >> 8, so the work is alike, not the bytes.
#if defined(SANDGLASS_HAVE_PIXMAN)

struct PixmanImage {
    pixman_image_t* image;
    explicit PixmanImage(uint32_t* pixels, pixman_format_code_t format = PIXMAN_x8r8g8b8,
                         int stride = FrameRowPixels * 4)
        : image(pixman_image_create_bits(format, FrameRowPixels, FrameRowCount, pixels, stride)) {}
    explicit PixmanImage(uint8_t alpha) {
        const pixman_color_t colour{0, 0, 0, static_cast<uint16_t>(alpha * 257)};
        image = pixman_image_create_solid_fill(&colour);
    }
    ~PixmanImage() { pixman_image_unref(image); }
    PixmanImage(const PixmanImage&) = delete;
    PixmanImage& operator=(const PixmanImage&) = delete;
};

template <typename Ours, typename Theirs>
void BesidePixman(benchmark::State& state, Ours ours, Theirs theirs) {
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0;
    double theirSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        theirs();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        theirSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = oursSeconds / n * 1e6;
    state.counters["pixman_us"] = theirSeconds / n * 1e6;
    state.counters["x_pixman"] = oursSeconds / theirSeconds;
}

// Every colour byte scaled by a constant: pixman's source through a solid mask.
void BM_PixmanScaleChannelsCopy32(benchmark::State& state) {
    const std::vector<uint32_t> source = RandomFrame32(5);
    std::vector<uint32_t> ours(FramePixelCount);
    std::vector<uint32_t> theirs(FramePixelCount);
    const PixmanImage from(const_cast<uint32_t*>(source.data()));
    const PixmanImage mask(uint8_t{200});
    const PixmanImage to(theirs.data(), PIXMAN_a8r8g8b8);
    BesidePixman(
        state, [&] { ScaleChannelsCopy32(ours.data(), source.data(), 200); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, from.image, mask.image, to.image, 0, 0, 0, 0, 0,
                                     0, FrameRowPixels, FrameRowCount);
        });
}
BENCHMARK(BM_PixmanScaleChannelsCopy32)->UseManualTime();

// In place: pixman's frame kept under a solid mask (destination in source alpha).
void BM_PixmanScaleChannels32(benchmark::State& state) {
    std::vector<uint32_t> ours = RandomFrame32(4);
    std::vector<uint32_t> theirs = ours;
    const PixmanImage mask(uint8_t{200});
    const PixmanImage frame(theirs.data(), PIXMAN_a8r8g8b8);
    BesidePixman(
        state, [&] { ScaleChannels32(ours.data(), 200); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_IN_REVERSE, mask.image, nullptr, frame.image, 0, 0,
                                     0, 0, 0, 0, FrameRowPixels, FrameRowCount);
        });
}
BENCHMARK(BM_PixmanScaleChannels32)->UseManualTime();

// Two pictures mixed by a constant: an opaque source over the frame through a solid mask.
void BM_PixmanCrossFade32(benchmark::State& state) {
    std::vector<uint32_t> ours = RandomFrame32(6);
    std::vector<uint32_t> theirs = ours;
    const std::vector<uint32_t> other = RandomFrame32(7);
    const PixmanImage from(const_cast<uint32_t*>(other.data()));
    const PixmanImage mask(uint8_t{127});
    const PixmanImage to(theirs.data());
    BesidePixman(
        state, [&] { CrossFade32(ours.data(), other.data(), 128); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, from.image, mask.image, to.image, 0, 0, 0, 0,
                                     0, 0, FrameRowPixels, FrameRowCount);
        });
}
BENCHMARK(BM_PixmanCrossFade32)->UseManualTime();

// A whole picture added with saturation; arg 1 = our 64-bit path.
void BM_PixmanBlitAdd32(benchmark::State& state) {
    std::vector<uint32_t> ours = RandomFrame32(8);
    std::vector<uint32_t> theirs = ours;
    std::vector<uint32_t> pixels = RandomFrame32(9);
    for (auto& p : pixels) {
        p &= 0x003F3F3F; // keep the sums from all saturating at once
    }
    const Picture32 picture{pixels.data(), 320, 200};
    const PixmanImage from(pixels.data());
    const PixmanImage to(theirs.data());
    UseMmx = static_cast<int32_t>(state.range(0));
    BesidePixman(
        state, [&] { BlitAdd32(ours.data(), picture, 0, 0); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_ADD, from.image, nullptr, to.image, 0, 0, 0, 0, 0, 0,
                                     FrameRowPixels, FrameRowCount);
        });
    UseMmx = 0;
}
BENCHMARK(BM_PixmanBlitAdd32)->Arg(0)->Arg(1)->UseManualTime();

#endif

} // namespace
