// The two constant tables of display modes and frame formats.
#include "framework/mode_tables.h"

namespace {

// Position is meaning here: a mode's index is its row plus FirstDisplayMode, so a row moved or
// inserted changes what every later index selects. The 640-wide rows come last and carry the
// interlaced text; the first of them is row 9, index 11, which agrees with FirstInterlacedMode.
constexpr DisplayModeRow DisplayModes[] = {
    {320, 200, 16, "320x200x16", nullptr},
    {320, 200, 24, "320x200x24", nullptr},
    {320, 200, 32, "320x200x32", nullptr},
    {320, 240, 16, "320x240x16", nullptr},
    {320, 240, 24, "320x240x24", nullptr},
    {320, 240, 32, "320x240x32", nullptr},
    {512, 384, 16, "512x384x16", nullptr},
    {512, 384, 24, "512x384x24", nullptr},
    {512, 384, 32, "512x384x32", nullptr},
    {640, 400, 16, "640x400x16", "640x400x16 interlaced"},
    {640, 400, 24, "640x400x24", "640x400x24 interlaced"},
    {640, 400, 32, "640x400x32", "640x400x32 interlaced"},
    {640, 480, 16, "640x480x16", "640x480x16 interlaced"},
    {640, 480, 24, "640x480x24", "640x480x24 interlaced"},
    {640, 480, 32, "640x480x32", "640x480x32 interlaced"},
};
// 16 - 2 + 1 = 15 rows; a row added without moving the bounds stops the build.
static_assert(sizeof(DisplayModes) / sizeof(DisplayModes[0]) ==
              LastDisplayMode - FirstDisplayMode + 1);

struct FrameFormatRow {
    int32_t width;
    int32_t height;
    int32_t bits;
};

// Indexed directly by the format, so the last row must stay at LastFrameFormat.
constexpr FrameFormatRow FrameFormats[] = {
    {320, 200, 16},
    {320, 200, 32},
    {512, 384, 16},
    {512, 384, 32},
};

} // namespace

const DisplayModeRow* DisplayModeAt(int index) {
    if (index < FirstDisplayMode || index > LastDisplayMode) {
        return nullptr;
    }
    // Index 2 gives row 0, and index 16 gives row 14, 640x480x32.
    return &DisplayModes[index - FirstDisplayMode];
}

void LookupDisplayMode(int index, int32_t* width, int32_t* height, int32_t* bits) {
    if (const DisplayModeRow* row = DisplayModeAt(index)) {
        *width = row->width;
        *height = row->height;
        *bits = row->bits;
    }
}

void LookupFrameFormat(int format, int32_t* width, int32_t* height, int32_t* bits) {
    // The parameter is signed, so a negative format is turned away too, before it can index the
    // table.
    if (format < 0 || format > LastFrameFormat) {
        return;
    }
    *width = FrameFormats[format].width;
    *height = FrameFormats[format].height;
    *bits = FrameFormats[format].bits;
}
