// The DisplayMode table (indices 2..16), the FrameFormat table (0..3), their
// look-ups, the bytes-per-pixel rule and the texts of the mode list.
#pragma once

#include <cstdint>

inline constexpr int FirstDisplayMode = 2;
inline constexpr int LastDisplayMode = 16;
inline constexpr int FirstInterlacedMode = 11; // the 640-wide modes
inline constexpr int LastFrameFormat = 3;

struct DisplayModeRow {
    int32_t width;
    int32_t height;
    int32_t bits;
    const char* text;           // "%dx%dx%d"
    const char* interlacedText; // text + " interlaced", or null below index 11
};

// The row of a mode index, or null outside 2..16.
const DisplayModeRow* DisplayModeAt(int index);

// Fills width, height and bits from the DisplayMode table; outside 2..16 the
// three outputs are left as they were.
void LookupDisplayMode(int index, int32_t* width, int32_t* height, int32_t* bits);

// Fills width, height and bits from the FrameFormat table; for a format above 3
// the three outputs are left as they were.
void LookupFrameFormat(int format, int32_t* width, int32_t* height, int32_t* bits);

// ((bits - 1) / 8) + 1: 2 for 16, 3 for 24, 4 for 32.
constexpr int32_t BytesPerPixel(int32_t bits) {
    return ((bits - 1) / 8) + 1;
}
