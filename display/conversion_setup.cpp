// SetupConversion: the frame memory and everything that the per-frame
// presentation needs of the mode, computed once; and the selection table of
// copy routines.
#include <cstdlib>

#include "display/display_setup.h"
#include "display/display_state.h"
#include "display/mode_tables.h"
#include "system/failure.h"
#include "system/globals.h"

namespace {

// Prepares what presentation needs: one block of memory split into four pictures, the byte
// distances for placing a frame on the surface, and the copy routine for the current settings.
// SetupConversion takes the surface layout from PrimarySurface, so the surface and the display and
// frame sizes must be set before it runs. The routine is found by matching frame format and
// display mode against a table of Selection entries.
struct Selection {
    uint8_t frameFormat;
    uint8_t displayMode;
    uint32_t preConvert;
    uint32_t copyKind;
};

constexpr uint32_t None = ConversionNone;

// Each pair of format and mode occurs once, so the order of the entries does not affect the
// result.
constexpr Selection Selections[] = {
    {0, 2, None, 0x1},          {0, 5, None, 0x1},     {0, 8, None, 0x10},
    {0, 11, None, 0x20},        {0, 14, None, 0x20},   {1, 2, From32To565, 0x1},
    {1, 5, From32To565, 0x1},   {1, 3, None, 0x100},   {1, 6, None, 0x100},
    {1, 4, None, 0x1},          {1, 7, None, 0x1},     {1, 8, From32To565, 0x10},
    {1, 9, None, 0x200},        {1, 10, None, 0x1000}, {1, 11, From32To565, 0x20},
    {1, 14, From32To565, 0x20}, {1, 12, None, 0x300},  {1, 15, None, 0x300},
    {1, 13, None, 0x2000},      {1, 16, None, 0x2000}, {2, 8, None, 0x1},
    {2, 11, None, 0x30},        {2, 14, None, 0x30},   {3, 8, From32To565, 0x1},
    {3, 9, None, 0x100},        {3, 10, None, 0x1},    {3, 11, From32To565, 0x30},
    {3, 14, From32To565, 0x30}, {3, 12, None, 0x400},  {3, 15, None, 0x400},
    {3, 13, None, 0x3000},      {3, 16, None, 0x3000},
};

} // namespace

void SetupConversion() {
    // The factors are widened before multiplying so that the product is not formed in 32-bit int.
    const size_t pictureBytes = static_cast<size_t>(FrameWidth) * static_cast<size_t>(FrameHeight) *
                                static_cast<size_t>(BytesPerPixel(FrameBits));
    std::free(FrameMemory); // only ever set here before; a second set-up must not leak
    FrameMemory = static_cast<uint8_t*>(std::calloc(4, pictureBytes));
    if (FrameMemory == nullptr) {
        // The code below relies on this call ending the process, as it goes on to use FrameMemory.
        FailWithMessage("Not enough memory for the frame pictures!");
    }
    FrameBuffer = FrameMemory;
    SecondFrameBuffer = FrameMemory + pictureBytes;
    ThirdFrameBuffer = FrameMemory + 2 * pictureBytes;
    ConversionScratch = FrameMemory + 3 * pictureBytes;

    Rgb555 = false;
    // A pair missing from the table leaves both codes at ConversionNone, so they must be reset
    // before the search.
    PreConvert = ConversionNone;
    CopyKind = ConversionNone;

    platform::DescribeSurface(PrimarySurface, &SurfaceDesc);
    Pitch = SurfaceDesc.pitch;
    // 0x3E0 is a green mask of five bits, 5 to 9; a 565 surface has six, 0x7E0.
    if (DisplayBits == 16 && SurfaceDesc.greenMask == 0x3E0) {
        Rgb555 = true;
    }

    const int32_t displayBytes = BytesPerPixel(DisplayBits);
    RowDwords = DisplayWidth * displayBytes / 4;
    // Bytes from the end of a frame-wide row to the start of the next surface row: a pitch of 1280
    // and 320 pixels of 2 bytes give 640.
    RowSkip = Pitch - FrameWidth * displayBytes;
    TopOffset = ((DisplayHeight - FrameHeight) / 2) * Pitch;
    // With 480 display rows and 200 frame rows, 40 rows stay free above the doubled picture. The
    // result is negative if the display has fewer than twice the frame's rows.
    DoubledTopOffset = ((DisplayHeight - 2 * FrameHeight) / 2) * Pitch;
    LeftOffset = ((DisplayWidth - FrameWidth) / 2) * displayBytes;
    Interlaced = Settings.interlaced;

    for (const Selection& selection : Selections) {
        if (selection.frameFormat == Settings.frameFormat &&
            selection.displayMode == Settings.displayMode) {
            PreConvert = selection.preConvert;
            CopyKind = selection.copyKind;
            break;
        }
    }
}
