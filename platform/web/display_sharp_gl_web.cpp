// The sharp-bilinear program in the page (see display_sharp_gl.h): never usable.
// The page draws through OpenGL ES, so the screen repeats the picture while
// uploading it instead.
#include "platform/display_sharp_gl.h"

namespace platform {

struct SharpProgram::Program {};
void SharpProgram::ProgramRelease::operator()(Program* program) const {
    delete program;
}
bool SharpProgram::Usable(SDL_Renderer* renderer) {
    renderer_ = renderer;
    failed_ = true;
    return !failed_;
}
bool SharpProgram::Draw(SDL_Renderer*, SDL_Texture*, int, int, const SDL_Rect&, int, int, int,
                        int) {
    return false;
}

} // namespace platform
