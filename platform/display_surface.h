// The primary surface of the display driver: surface memory that we own, in a
// mode's pixel format, with lock, unlock and a description; plus the hooks that
// tests and the capture program use (pitch, 5-5-5 layout, failing locks, a
// frame hook that sees every unlocked surface).
//
// Pitch, everywhere here, is the distance in bytes from the first byte of one
// surface row to the first byte of the next; it is at least width x bytes per
// pixel and may be larger.
//
// Pixel formats: 16 bits as 5-6-5 (red 15-11, green 10-5, blue 4-0) or, through
// SurfaceOptions, 5-5-5 (red 14-10, green 9-5, blue 4-0); 24 bits as the bytes
// blue, green, red; 32 bits as the value 0x00RRGGBB.
//
// Main thread only. The memory keeps its contents between locks, as a screen
// does, and never moves while the surface exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::display {

struct Surface;

struct SurfaceDescription {
    void* memory = nullptr; // first byte of the top row (lock only; null otherwise)
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0; // bytes, see above
    int32_t bitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
};

// What the frame hook and the screen see at every unlock.
struct FrameView {
    const uint8_t* address;
    int32_t pitch; // bytes
    int32_t width;
    int32_t height;
    int32_t bits;
    bool rgb555; // 16 bits only: 5-5-5 instead of 5-6-5
};

// Options for the surfaces created after the call (tests, capture).
struct SurfaceOptions {
    int32_t pitch = 0;   // 0: the backend's choice; else bytes, at least one row
    bool rgb555 = false; // 16-bit surfaces describe themselves as 5-5-5
};
void SetSurfaceOptions(const SurfaceOptions& options);
SurfaceOptions CurrentSurfaceOptions();

// The next `count` locks of any surface fail (a lost surface, for tests).
void FailNextLocks(int count);

// Called with every surface that is unlocked after a successful lock, before
// it is shown. An empty function removes the hook.
using FrameHook = std::function<void(const FrameView&)>;
void SetFrameHook(FrameHook hook);

// A surface of width x height pixels of `bits` (16, 24 or 32), zero-filled,
// with the pitch and layout of the current SurfaceOptions. Null when the
// size or bit count is not valid or the options ask for a pitch below one row.
Surface* CreateSurface(int32_t width, int32_t height, int32_t bits);
void ReleaseSurface(Surface* surface); // null is allowed

struct SurfaceRelease {
    void operator()(Surface* surface) const { ReleaseSurface(surface); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceRelease>;

// Locks the whole surface and fills `description` including its memory
// address. False (and `description` untouched) when a failure was injected or
// the surface is already locked; the caller must then not unlock.
bool LockSurface(Surface* surface, SurfaceDescription* description);

// Ends a lock: runs the frame hook, then shows the surface when the driver
// gave it a screen. False when the surface was not locked.
bool UnlockSurface(Surface* surface);

// Pitch, size, bit count and masks; memory is left null.
void DescribeSurface(const Surface* surface, SurfaceDescription* description);

// The driver's way to put a surface on screen at each unlock.
void SetSurfaceScreen(Surface* surface, std::function<void(const FrameView&)> show);

} // namespace platform::display
