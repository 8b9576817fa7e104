// How the screen draws a picture into its 4:3 area; platform code and the
// presentation benchmark only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/display_driver.h"

namespace platform {

struct TextureRelease {
    void operator()(SDL_Texture* texture) const;
};

// The screen's texture, kept between frames: the picture at its whole
// multiples, in the surface's own pixel format.
struct ScreenTexture {
    std::unique_ptr<SDL_Texture, TextureRelease> texture;
    uint32_t format = 0;
    int width = 0;
    int height = 0;
};

// Clears the renderer's output to black and draws `view` into its monitor
// area, sharp-bilinear: the picture is repeated by the whole multiples of
// SharpPrescale while it is uploaded into `texture` (made or remade here),
// which is then drawn filtered linearly into the area (nearest-neighbour
// when the multiples fill it exactly). Does not present. Main thread only.
void DrawSharp(SDL_Renderer* renderer, const FrameView& view, ScreenTexture& texture);

} // namespace platform
