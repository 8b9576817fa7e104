// Part two: the greetings screen.
#include "demo/part2.h"

#include <algorithm>
#include <cstring>

#include "demo/loaders.h"
#include "demo/part1.h"
#include "demo/show.h"
#include "framework/display_state.h"
#include "framework/frame_service.h"
#include "framework/music.h"
#include "framework/present.h"
#include "toolkit/pixel.h"
#include "toolkit/sprites.h"

// Blends the greetings over WeirdScreen, which LoadPartOne must have filled, and fades the result
// out. RunPartTwo reads the music status on each pass and hands position and row to DrawPartTwo,
// which rebuilds the picture from them alone. Skipped frames therefore leave no trace in later
// ones.
Picture GreetsLabel;
Picture GreetFirst;
Picture GreetSecond;

void LoadPartTwo() {
    LoadPicture(GreetsLabelMember, &GreetsLabel);
    LoadPicture(GreetFirstMember, &GreetFirst);
    LoadPicture(GreetSecondMember, &GreetSecond);
}

void DrawPartTwo(uint32_t position, uint32_t row) {
    auto* frame = static_cast<uint16_t*>(FrameBuffer);
    // Rows past a 64-row pattern weigh as row 63 does.
    const int64_t r = std::min<uint32_t>(row, 63);
    if (position == 5) {
        // The whole background is copied again for each frame, because blending onto the previous
        // frame would pile the sprites up.
        std::memcpy(frame, WeirdScreen, sizeof WeirdScreen);
        if (row > 32) {
            // Row 33 gives weight 0 and row 63 gives 15, the value position 6 holds.
            DrawRotatedSpriteBlend(frame, GreetsLabel, 160, 25, 0, 1.0f, ClampWeight((r - 32) / 2));
        }
    } else if (position == 6) {
        std::memcpy(frame, WeirdScreen, sizeof WeirdScreen);
        const uint32_t greetWeight = row < 32 ? ClampWeight(r / 2) : 15;
        DrawRotatedSpriteBlend(frame, GreetsLabel, 160, 25, 0, 1.0f, 15);
        DrawRotatedSpriteBlend(frame, GreetFirst, 160, 100, 0, 1.0f, greetWeight);
        DrawRotatedSpriteBlend(frame, GreetSecond, 160, 150, 0, 1.0f, greetWeight);
        if (row >= 32) {
            // Row 32 gives 31 and row 63 gives 0.
            FadeFrame(frame, ClampWeight(31 - (r - 32)));
        }
    }
}

void RunPartTwo() {
    ResetPacing();
    for (;;) {
        GetMusicStatus();
        if (FrameService() == 1) {
            DrawPartTwo(MusicStatus.position, MusicStatus.row);
            PresentFrame(SurfaceAddress, FrameBuffer);
        }
        if (MusicStatus.position >= 7) {
            return;
        }
    }
}
