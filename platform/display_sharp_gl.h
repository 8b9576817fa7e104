// Sharp-bilinear drawing on SDL's OpenGL renderer: the picture is uploaded at
// its own size and a small fragment program samples it as if it had been
// repeated by whole multiples and then filtered linearly, so that the upload
// and the fill cost what a plain copy costs.
// Implements: SDL's "opengl" renderer (a compatibility context, textures of
// any size addressed 0..1), through SDL_GL_BindTexture as SDL allows.
// Elsewhere (the software renderer, OpenGL ES, the web page) Usable() is false
// and the screen repeats the picture while uploading it instead.
#pragma once

#include <SDL.h>

#include <memory>

namespace platform {

class SharpProgram {
public:
    // True when `renderer` can draw with the program; makes it on first use
    // (and again for another renderer). Main thread, with the renderer alive.
    bool Usable(SDL_Renderer* renderer);

    // Draws `picture` (`width` x `height` texels, filtered linearly) into
    // `area` of an output `outputWidth` x `outputHeight` pixels, as if the
    // picture had been repeated `across` x `down` times per texel and then
    // scaled smoothly. Draws what SDL has queued first; leaves SDL's OpenGL
    // state as it found it. False (nothing drawn) when the program cannot
    // address the texture; Usable() is false from then on.
    bool Draw(SDL_Renderer* renderer, SDL_Texture* picture, int width, int height,
              const SDL_Rect& area, int outputWidth, int outputHeight, int across, int down);

private:
    struct Program;
    struct ProgramRelease {
        void operator()(Program* program) const;
    };
    std::unique_ptr<Program, ProgramRelease> program_;
    SDL_Renderer* renderer_ = nullptr; // the one program_ was made for
    bool failed_ = false;              // for renderer_: draw the other way
};

} // namespace platform
