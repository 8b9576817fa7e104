// How the screen draws a picture into its 4:3 area; platform code and the
// presentation benchmark only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/display_driver.h"
#include "platform/display_sharp_gl.h"

namespace platform {

struct TextureRelease {
    void operator()(SDL_Texture* texture) const;
};

// The screen's texture, kept between frames, in the surface's own pixel
// format: the picture itself for the OpenGL program, else the picture at its
// whole multiples.
struct ScreenTexture {
    std::unique_ptr<SDL_Texture, TextureRelease> texture;
    uint32_t format = 0;
    int width = 0;
    int height = 0;
    bool repeated = false;       // the texture holds the whole multiples
    bool repeatOnUpload = false; // never the program (to compare the two ways)
    SharpProgram program;        // released before the texture
};

// Clears the renderer's output to black and draws `view` into its monitor
// area, sharp-bilinear: as if repeated by the whole multiples of
// SharpPrescale and then filtered linearly into the area. On SDL's OpenGL
// renderer the picture is uploaded at its own size and the program does the
// rest; elsewhere it is repeated while uploaded into `texture` (made or
// remade here), which is then drawn filtered linearly (nearest-neighbour when
// the multiples fill the area exactly). Does not present. Main thread only.
void DrawSharp(SDL_Renderer* renderer, const FrameView& view, ScreenTexture& texture);

} // namespace platform
