// Between the two halves of the display driver: the screen makes the primary
// surface through this and is told when it goes. Platform code only.
#pragma once

#include <functional>

#include "platform/display_driver.h"

namespace platform {

// True for one of the fifteen modes the driver offers (the DisplayMode table).
bool IsTableMode(int32_t width, int32_t height, int32_t bitCount);

// As CreateMemorySurface, but `show` runs at every unlock (after the frame
// hook) and `released` when the surface is released.
Surface* CreateShownSurface(int32_t width, int32_t height, int32_t bitCount,
                            std::function<void(const FrameView&)> show,
                            std::function<void()> released);

} // namespace platform
