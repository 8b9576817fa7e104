// SetupConversion: the frame memory and everything that the per-frame
// presentation needs of the mode, computed once; and the selection table of
// copy routines.
#include <cstdlib>

#include "framework/display_setup.h"
#include "framework/display_state.h"
#include "framework/failure.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"

namespace {

// The first two fields are the key, compared with Settings in SetupConversion; the last two are
// what that pair of frame format and display mode yields.
struct Selection {
    uint8_t frameFormat;
    uint8_t displayMode;
    uint32_t preConvert;
    uint32_t copyKind;
};

// In the table this means the copy routine takes the frame as it is: pixel sizes already agree, or
// the routine itself goes from 32 to 24 bits.
constexpr uint32_t None = ConversionNone;

// Frame format, display mode index, pre-conversion, copy routine.
constexpr Selection Selections[] = {
    // 0: 320 x 200 x 16
    {0, 2, None, CopyFullWidth},
    {0, 5, None, CopyFullWidth},
    {0, 8, None, Copy16Centred320In512},
    {0, 11, None, Copy16Doubled},
    {0, 14, None, Copy16Doubled},
    // 1: 320 x 200 x 32
    {1, 2, From32To565, CopyFullWidth},
    {1, 5, From32To565, CopyFullWidth},
    {1, 3, None, Copy32To24FullWidth},
    {1, 6, None, Copy32To24FullWidth},
    {1, 4, None, CopyFullWidth},
    {1, 7, None, CopyFullWidth},
    {1, 8, From32To565, Copy16Centred320In512},
    {1, 9, None, Copy32To24Centred320In512},
    {1, 10, None, Copy32Centred320In512},
    {1, 11, From32To565, Copy16Doubled},
    {1, 14, From32To565, Copy16Doubled},
    {1, 12, None, Copy32To24Doubled},
    {1, 15, None, Copy32To24Doubled},
    {1, 13, None, Copy32Doubled},
    {1, 16, None, Copy32Doubled},
    // 2: 512 x 384 x 16
    {2, 8, None, CopyFullWidth},
    {2, 11, None, Copy16Centred512In640},
    {2, 14, None, Copy16Centred512In640},
    // 3: 512 x 384 x 32
    {3, 8, From32To565, CopyFullWidth},
    {3, 9, None, Copy32To24FullWidth},
    {3, 10, None, CopyFullWidth},
    {3, 11, From32To565, Copy16Centred512In640},
    {3, 14, From32To565, Copy16Centred512In640},
    {3, 12, None, Copy32To24Centred512In640},
    {3, 15, None, Copy32To24Centred512In640},
    {3, 13, None, Copy32Centred512In640},
    {3, 16, None, Copy32Centred512In640},
};

} // namespace

// Needs the frame and display dimensions and a created PrimarySurface, so OpenDisplay calls it
// last.
void SetupConversion() {
    // Widened to size_t before multiplying. A 320 x 200 frame at two bytes per pixel takes 128000
    // bytes, so the block holds 512000.
    const size_t pictureBytes = static_cast<size_t>(FrameWidth) * static_cast<size_t>(FrameHeight) *
                                static_cast<size_t>(BytesPerPixel(FrameBits));
    std::free(FrameMemory); // only ever set here before; a second set-up must not leak
    FrameMemory = static_cast<uint8_t*>(std::calloc(4, pictureBytes));
    if (FrameMemory == nullptr) {
        FailWithMessage("Not enough memory for the frame pictures!");
    }
    FrameBuffer = FrameMemory;
    SecondFrameBuffer = FrameMemory + pictureBytes;
    ThirdFrameBuffer = FrameMemory + 2 * pictureBytes;
    ConversionScratch = FrameMemory + 3 * pictureBytes;

    // Cleared first because a second set-up may find a different surface or no matching row, and
    // old values must not survive.
    Rgb555 = false;
    PreConvert = ConversionNone;
    CopyKind = ConversionNone;

    platform::DescribeSurface(PrimarySurface, &SurfaceDesc);
    Pitch = SurfaceDesc.pitch;
    // A green mask of 0x3E0 covers bits 5 to 9, five bits of green; RGB565 has six, mask 0x7E0.
    if (DisplayBits == 16 && SurfaceDesc.greenMask == 0x3E0) {
        Rgb555 = true;
    }

    // All offsets are in display bytes, not frame bytes, since they step through the surface. For
    // a 320 x 200 frame on 512 x 384 at 16 bits, LeftOffset is 96 pixels or 192 bytes, and
    // TopOffset is 92 rows of Pitch.
    const int32_t displayBytes = BytesPerPixel(DisplayBits);
    RowDwords = DisplayWidth * displayBytes / 4;
    RowSkip = Pitch - FrameWidth * displayBytes;
    TopOffset = ((DisplayHeight - FrameHeight) / 2) * Pitch;
    // Meaningful only for 320 x 200 frames: on 480 rows it skips 40. A 384-row frame would make it
    // negative, but no doubled routine is selected for those formats.
    DoubledTopOffset = ((DisplayHeight - 2 * FrameHeight) / 2) * Pitch;
    LeftOffset = ((DisplayWidth - FrameWidth) / 2) * displayBytes;
    Interlaced = Settings.interlaced;

    // Format 1 with mode 8, for example, gives From32To565 and then Copy16Centred320In512. A pair
    // without a row leaves both at ConversionNone.
    for (const Selection& selection : Selections) {
        if (selection.frameFormat == Settings.frameFormat &&
            selection.displayMode == Settings.displayMode) {
            PreConvert = selection.preConvert;
            CopyKind = selection.copyKind;
            break;
        }
    }
}
