// How the screen draws a picture into its 4:3 area; platform code and the
// presentation benchmark only.
#pragma once

#include <SDL.h>

#include <memory>

namespace platform {

struct TextureRelease {
    void operator()(SDL_Texture* texture) const;
};

// The picture at its whole-number multiples, kept between frames.
struct PrescaledTexture {
    std::unique_ptr<SDL_Texture, TextureRelease> texture;
    int width = 0;
    int height = 0;
};

// Clears the renderer's output to black and draws `picture` (width x height,
// nearest-neighbour scale mode) into its monitor area, sharp-bilinear:
// nearest-neighbour at the whole multiples of SharpPrescale into `prescaled`
// (made or remade at that size here), then smoothly into the area. Draws
// nearest-neighbour straight into the area when the multiples fill it or the
// renderer has no render targets. Does not present. Main thread only.
void DrawSharp(SDL_Renderer* renderer, SDL_Texture* picture, int width, int height,
               PrescaledTexture& prescaled);

} // namespace platform
