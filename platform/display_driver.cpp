// The display driver object and its modes.
#include "platform/display_driver.h"
#include "platform/display_surface_internal.h"
#include "platform/sdl_init.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace platform {

// A token: it only says that a driver was made and not yet released. The
// screen (level, mode, primary surface) is one per process, in display_screen.cpp.
struct DisplayDriver {
    int32_t reserved = 0;
};

namespace {

struct TableMode {
    int32_t width, height, bits;
};
// The fifteen modes of the DisplayMode table, in its order.
constexpr TableMode TableModes[] = {
    {320, 200, 16}, {320, 200, 24}, {320, 200, 32}, {320, 240, 16}, {320, 240, 24},
    {320, 240, 32}, {512, 384, 16}, {512, 384, 24}, {512, 384, 32}, {640, 400, 16},
    {640, 400, 24}, {640, 400, 32}, {640, 480, 16}, {640, 480, 24}, {640, 480, 32},
};

// Drivers live here until released; the handles the callers hold point into it.
std::vector<std::unique_ptr<DisplayDriver>>& Drivers() {
    static std::vector<std::unique_ptr<DisplayDriver>> drivers;
    return drivers;
}

struct Hooks {
    bool creationFails = false;
    bool replaced = false;
    std::vector<SurfaceDescription> modes;
};

Hooks& TestHooks() {
    static Hooks hooks;
    return hooks;
}

} // namespace

bool IsTableMode(int32_t width, int32_t height, int32_t bitCount) {
    for (const TableMode& mode : TableModes) {
        if (mode.width == width && mode.height == height && mode.bits == bitCount) {
            return true;
        }
    }
    return false;
}

SurfaceDescription DescribeTableMode(int32_t width, int32_t height, int32_t bitCount) {
    SurfaceDescription d{};
    d.width = width;
    d.height = height;
    d.bitCount = bitCount;
    d.pitch = width * (((bitCount - 1) / 8) + 1);
    if (bitCount == 16) {
        d.redMask = 0xF800;
        d.greenMask = 0x07E0;
        d.blueMask = 0x001F;
    } else {
        // 24 bits: blue, green, red bytes; 32 bits: 0x00RRGGBB. Same masks.
        d.redMask = 0x00FF0000;
        d.greenMask = 0x0000FF00;
        d.blueMask = 0x000000FF;
    }
    return d;
}

DisplayDriver* CreateDisplayDriver() {
    if (TestHooks().creationFails) {
        return nullptr;
    }
    detail::StartVideo(); // ends the run where no display can be opened
    Drivers().push_back(std::make_unique<DisplayDriver>());
    return Drivers().back().get();
}

void ReleaseDisplayDriver(DisplayDriver* driver) {
    // Video stays up: the windows still need it until the process ends.
    std::erase_if(Drivers(), [driver](const auto& owned) { return owned.get() == driver; });
}

int EnumerateDisplayModes(DisplayDriver* driver, DisplayModeCallback callback, void* context) {
    if (driver == nullptr || callback == nullptr) {
        return 0;
    }
    std::vector<SurfaceDescription> modes;
    if (TestHooks().replaced) {
        modes = TestHooks().modes;
    } else {
        for (const TableMode& mode : TableModes) {
            modes.push_back(DescribeTableMode(mode.width, mode.height, mode.bits));
        }
    }
    int reported = 0;
    for (const SurfaceDescription& mode : modes) {
        ++reported;
        if (callback(&mode, context) == 0) {
            break;
        }
    }
    return reported;
}

void SetDisplayDriverCreationFails(bool fails) {
    TestHooks().creationFails = fails;
}

void SetReportedDisplayModes(const SurfaceDescription* modes, int count) {
    Hooks& hooks = TestHooks();
    hooks.replaced = count >= 0;
    hooks.modes.clear();
    if (count > 0 && modes != nullptr) {
        hooks.modes.assign(modes, modes + count);
    }
}

} // namespace platform
