// What every unit of the show shares: the texture size, the pi the show's
// trigonometry runs on (framework/shared_state.h), and the rules for forming
// weights. The frame's size is the toolkit's (FrameRowPixels x FrameRowCount).
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/shared_state.h" // ShowPi
#include "toolkit/pixel.h"

inline constexpr int TexturePixels = 256 * 256; // 65536

// 128 / pi: radians to 256ths of a turn.
inline constexpr double AngleSteps = 40.74366543152525;

// A weight formed from the music row, clamped into 0..32 so that rows the
// timeline does not expect still give a valid weight.
constexpr uint32_t ClampWeight(int64_t weight) {
    return static_cast<uint32_t>(std::clamp<int64_t>(weight, 0, 32));
}

// The low 8 bits of a truncated value: the "mod 256" of table bytes and angles.
constexpr uint8_t LowByte(int32_t value) {
    return static_cast<uint8_t>(value);
}
