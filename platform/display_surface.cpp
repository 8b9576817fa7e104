// Surface memory, locks and the hooks.
#include "platform/display_surface.h"

#include <utility>
#include <vector>

namespace platform::display {

struct Surface {
    int32_t width;
    int32_t height;
    int32_t bits;
    int32_t pitch;
    bool rgb555;
    bool locked = false;
    std::vector<uint8_t> memory;
    std::function<void(const FrameView&)> show;
};

namespace {

struct Hooks {
    SurfaceOptions options;
    int failingLocks = 0;
    FrameHook frameHook;
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

// Hardware liked rows on 16-byte boundaries; so do we, for the copies.
int32_t DefaultPitch(int32_t rowBytes) {
    return (rowBytes + 15) / 16 * 16;
}

FrameView ViewOf(const Surface& surface) {
    return {surface.memory.data(), surface.pitch, surface.width,
            surface.height,        surface.bits,  surface.rgb555};
}

} // namespace

void SetSurfaceOptions(const SurfaceOptions& options) {
    TheHooks().options = options;
}

SurfaceOptions CurrentSurfaceOptions() {
    return TheHooks().options;
}

void FailNextLocks(int count) {
    TheHooks().failingLocks = count > 0 ? count : 0;
}

void SetFrameHook(FrameHook hook) {
    TheHooks().frameHook = std::move(hook);
}

Surface* CreateSurface(int32_t width, int32_t height, int32_t bits) {
    if (width <= 0 || height <= 0 || (bits != 16 && bits != 24 && bits != 32)) {
        return nullptr;
    }
    const SurfaceOptions& options = TheHooks().options;
    const int32_t rowBytes = width * (bits / 8);
    const int32_t pitch = options.pitch == 0 ? DefaultPitch(rowBytes) : options.pitch;
    if (pitch < rowBytes) {
        return nullptr;
    }
    auto surface = std::make_unique<Surface>();
    surface->width = width;
    surface->height = height;
    surface->bits = bits;
    surface->pitch = pitch;
    surface->rgb555 = bits == 16 && options.rgb555;
    surface->memory.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
    return surface.release();
}

void ReleaseSurface(Surface* surface) {
    delete surface;
}

bool LockSurface(Surface* surface, SurfaceDescription* description) {
    Hooks& hooks = TheHooks();
    if (hooks.failingLocks > 0) {
        --hooks.failingLocks;
        return false;
    }
    if (surface->locked) {
        return false;
    }
    surface->locked = true;
    DescribeSurface(surface, description);
    description->memory = surface->memory.data();
    return true;
}

bool UnlockSurface(Surface* surface) {
    if (!surface->locked) {
        return false;
    }
    surface->locked = false;
    const FrameView view = ViewOf(*surface);
    if (const FrameHook& hook = TheHooks().frameHook) {
        hook(view);
    }
    if (surface->show) {
        surface->show(view);
    }
    return true;
}

void DescribeSurface(const Surface* surface, SurfaceDescription* description) {
    description->memory = nullptr;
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

void SetSurfaceScreen(Surface* surface, std::function<void(const FrameView&)> show) {
    surface->show = std::move(show);
}

} // namespace platform::display
