// A display state as OpenDisplay leaves it, but on a memory surface with the
// test's pitch and 16-bit layout, and no window or mode switch.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"
#include "platform/display_driver.h"

struct MemoryDisplay {
    // `extraPitch` bytes beyond one display row; odd values leave rows unaligned.
    MemoryDisplay(int format, int mode, int interlaced, bool rgb555, int32_t extraPitch) {
        Settings.frameFormat = static_cast<uint8_t>(format);
        Settings.displayMode = static_cast<uint8_t>(mode);
        Settings.interlaced = interlaced;
        LookupFrameFormat(format, &FrameWidth, &FrameHeight, &FrameBits);
        LookupDisplayMode(mode, &DisplayWidth, &DisplayHeight, &DisplayBits);
        const int32_t rowBytes = DisplayWidth * BytesPerPixel(DisplayBits);
        platform::SetSurfaceOptions({rowBytes + extraPitch, rgb555});
        surface.reset(platform::CreateMemorySurface(DisplayWidth, DisplayHeight, DisplayBits));
        platform::SetSurfaceOptions({});
        PrimarySurface = surface.get();
        platform::SurfaceDescription locked{};
        SurfaceAddress = platform::LockSurface(PrimarySurface, &locked);
        platform::UnlockSurface(PrimarySurface);
        bytes = static_cast<size_t>(locked.pitch) * static_cast<size_t>(DisplayHeight);
        SetupConversion();
    }
    ~MemoryDisplay() {
        PrimarySurface = nullptr;
        std::free(FrameMemory);
        FrameMemory = nullptr;
        platform::FailNextLocks(0);
        platform::SetFrameHook({});
    }
    MemoryDisplay(const MemoryDisplay&) = delete;
    MemoryDisplay& operator=(const MemoryDisplay&) = delete;

    uint8_t* Memory() const { return static_cast<uint8_t*>(SurfaceAddress); }

    platform::SurfacePtr surface;
    size_t bytes = 0; // Pitch x DisplayHeight
};
