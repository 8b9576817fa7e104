// Surfaces of the display driver: memory that we own, locks, the description,
// and the test and capture hooks. Showing a surface belongs to the screen
// (display_screen.cpp), which hands its way of showing in at creation.
#include <memory>
#include <utility>
#include <vector>

#include "platform/display_driver.h"
#include "platform/display_surface_internal.h"

namespace platform {

// Hands out zero-filled pixel buffers to one writer at a time. A lock marks the surface and
// returns its buffer; the unlock wraps that same buffer in a FrameView and passes it first to the
// frame hook, then to the surface's own show function. The view copies no pixels, so it is good
// only while the surface lives. The options are read at creation, so a later change reaches new
// surfaces only.
struct Surface {
    int32_t width;
    int32_t height;
    int32_t bits;
    int32_t pitch;
    bool rgb555;
    bool locked = false;
    std::vector<uint8_t> memory;
    std::function<void(const FrameView&)> show;
    std::function<void()> released;
};

namespace {

// One set for the whole process: the hook and the failing locks apply to whichever surface comes
// next.
struct Hooks {
    SurfaceOptions options;
    int failingLocks = 0;
    std::function<void(const FrameView&)> frameHook;
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

// Cards liked rows on 16-byte boundaries; so do the copies.
int32_t DefaultPitch(int32_t rowBytes) {
    // Rounds up to a multiple of 16: a row of 963 bytes gives 978 / 16 = 61, so 976.
    return (rowBytes + 15) / 16 * 16;
}

} // namespace

Surface* CreateShownSurface(int32_t width, int32_t height, int32_t bitCount,
                            std::function<void(const FrameView&)> show,
                            std::function<void()> released) {
    // The size cap keeps the int32_t row arithmetic below from overflowing: 16384 pixels of 32
    // bits are 65536 bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        (bitCount != 16 && bitCount != 24 && bitCount != 32)) {
        return nullptr;
    }
    const SurfaceOptions& options = TheHooks().options;
    const int32_t rowBytes = width * (bitCount / 8);
    const int32_t pitch = options.pitch == 0 ? DefaultPitch(rowBytes) : options.pitch;
    // Also turns away a negative pitch. For 640 pixels of 16 bits, 1280 to 9216 bytes pass.
    if (pitch < rowBytes || pitch > 4 * rowBytes + 4096) {
        return nullptr;
    }
    auto surface = std::make_unique<Surface>();
    surface->width = width;
    surface->height = height;
    surface->bits = bitCount;
    surface->pitch = pitch;
    surface->rgb555 = bitCount == 16 && options.rgb555;
    surface->memory.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
    surface->show = std::move(show);
    surface->released = std::move(released);
    return surface.release();
}

Surface* CreateMemorySurface(int32_t width, int32_t height, int32_t bitCount) {
    return CreateShownSurface(width, height, bitCount, {}, {});
}

void ReleaseSurface(Surface* surface) {
    std::unique_ptr<Surface> owned(surface);
    // The callback runs while the surface still exists; `owned` frees it on return.
    if (owned && owned->released) {
        owned->released();
    }
}

void* LockSurface(Surface* surface, SurfaceDescription* description) {
    Hooks& hooks = TheHooks();
    // Tested first, so a call with a null or already locked surface uses up an injected failure
    // too.
    if (hooks.failingLocks > 0) {
        --hooks.failingLocks;
        return nullptr;
    }
    if (surface == nullptr || surface->locked) {
        return nullptr;
    }
    surface->locked = true;
    DescribeSurface(surface, description);
    return surface->memory.data();
}

bool UnlockSurface(Surface* surface) {
    if (surface == nullptr || !surface->locked) {
        return false;
    }
    // Cleared before the callbacks run, so they find the surface unlocked.
    surface->locked = false;
    const FrameView view{surface->memory.data(), surface->pitch, surface->width,
                         surface->height,        surface->bits,  surface->rgb555};
    if (const auto& hook = TheHooks().frameHook) {
        hook(view);
    }
    if (surface->show) {
        surface->show(view);
    }
    return true;
}

void DescribeSurface(const Surface* surface, SurfaceDescription* description) {
    description->width = surface->width;
    description->height = surface->height;
    description->pitch = surface->pitch;
    description->bitCount = surface->bits;
    if (surface->bits == 16) {
        description->redMask = surface->rgb555 ? 0x7C00 : 0xF800;
        description->greenMask = surface->rgb555 ? 0x03E0 : 0x07E0;
        description->blueMask = 0x001F;
    } else {
        description->redMask = 0xFF0000;
        description->greenMask = 0x00FF00;
        description->blueMask = 0x0000FF;
    }
}

void SetSurfaceOptions(const SurfaceOptions& options) {
    TheHooks().options = options;
}

SurfaceOptions CurrentSurfaceOptions() {
    return TheHooks().options;
}

void FailNextLocks(int count) {
    // Replaces what was left of an earlier count; zero or less cancels it.
    TheHooks().failingLocks = count > 0 ? count : 0;
}

void SetFrameHook(std::function<void(const FrameView&)> hook) {
    TheHooks().frameHook = std::move(hook);
}

} // namespace platform
