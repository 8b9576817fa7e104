// The sharp-bilinear program for SDL's OpenGL renderer (see the header); the
// page has its own (web/display_sharp_gl_web.cpp).
// Sections: 1. the OpenGL entry points  2. the program  3. drawing
#include "platform/display_sharp_gl.h"

#include <cstdlib>
#include <cstring>

#include "platform/display_screen_internal.h"

#include <SDL_opengl.h>

namespace platform {

namespace {

// ---- 1. The OpenGL entry points ----------------------------------------------
// Looked up through SDL, so that nothing links OpenGL itself.

struct Gl {
    GLuint(APIENTRY* CreateShader)(GLenum);
    void(APIENTRY* ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    void(APIENTRY* CompileShader)(GLuint);
    void(APIENTRY* GetShaderiv)(GLuint, GLenum, GLint*);
    void(APIENTRY* DeleteShader)(GLuint);
    GLuint(APIENTRY* CreateProgram)();
    void(APIENTRY* AttachShader)(GLuint, GLuint);
    void(APIENTRY* LinkProgram)(GLuint);
    void(APIENTRY* GetProgramiv)(GLuint, GLenum, GLint*);
    void(APIENTRY* DeleteProgram)(GLuint);
    void(APIENTRY* UseProgram)(GLuint);
    GLint(APIENTRY* GetUniformLocation)(GLuint, const GLchar*);
    void(APIENTRY* Uniform1i)(GLint, GLint);
    void(APIENTRY* Uniform2f)(GLint, GLfloat, GLfloat);
    void(APIENTRY* GetIntegerv)(GLenum, GLint*);
    GLboolean(APIENTRY* IsEnabled)(GLenum);
    void(APIENTRY* Enable)(GLenum);
    void(APIENTRY* Disable)(GLenum);
    void(APIENTRY* Begin)(GLenum);
    void(APIENTRY* End)();
    void(APIENTRY* TexCoord2f)(GLfloat, GLfloat);
    void(APIENTRY* Vertex2f)(GLfloat, GLfloat);
    const GLubyte*(APIENTRY* GetString)(GLenum);
    void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
};

template <typename Function> bool Find(Function*& slot, const char* name) {
    slot = reinterpret_cast<Function*>(SDL_GL_GetProcAddress(name));
    return slot != nullptr;
}

// The entry points, once the renderer's context is current; null when one is missing.
const Gl* Entries() {
    static Gl gl;
    static const bool found =
        Find(gl.CreateShader, "glCreateShader") && Find(gl.ShaderSource, "glShaderSource") &&
        Find(gl.CompileShader, "glCompileShader") && Find(gl.GetShaderiv, "glGetShaderiv") &&
        Find(gl.DeleteShader, "glDeleteShader") && Find(gl.CreateProgram, "glCreateProgram") &&
        Find(gl.AttachShader, "glAttachShader") && Find(gl.LinkProgram, "glLinkProgram") &&
        Find(gl.GetProgramiv, "glGetProgramiv") && Find(gl.DeleteProgram, "glDeleteProgram") &&
        Find(gl.UseProgram, "glUseProgram") &&
        Find(gl.GetUniformLocation, "glGetUniformLocation") && Find(gl.Uniform1i, "glUniform1i") &&
        Find(gl.Uniform2f, "glUniform2f") && Find(gl.GetIntegerv, "glGetIntegerv") &&
        Find(gl.IsEnabled, "glIsEnabled") && Find(gl.Enable, "glEnable") &&
        Find(gl.Disable, "glDisable") && Find(gl.Begin, "glBegin") && Find(gl.End, "glEnd") &&
        Find(gl.TexCoord2f, "glTexCoord2f") && Find(gl.Vertex2f, "glVertex2f") &&
        Find(gl.GetString, "glGetString") && Find(gl.Viewport, "glViewport");
    return found ? &gl : nullptr;
}

// A name can be found that the context does not have: programs came with OpenGL 2.0.
bool HasPrograms(const Gl& gl) {
    const auto* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    return version != nullptr && std::atoi(version) >= 2;
}

// ---- 2. The program ----------------------------------------------------------

// Positions come in clip space and texture coordinates in source texels.
const char* const VertexSource = R"(
varying vec2 texel;
void main() {
    gl_Position = gl_Vertex;
    texel = gl_MultiTexCoord0.xy;
}
)";

// Repeated k times, a texel's middle (all but half a repeated texel at each
// side; `middle` is its half-width, 0.5 - 0.5 / k) is drawn flat at its centre;
// across a border the linear filter blends the two texels, k times as steeply
// as the position moves. That is what filtering the repeated picture gives.
const char* const FragmentSource = R"(
uniform sampler2D picture;
uniform vec2 size;
uniform vec2 scale;
uniform vec2 middle;
varying vec2 texel;
void main() {
    vec2 offset = fract(texel) - 0.5;
    vec2 ramp = (offset - clamp(offset, -middle, middle)) * scale;
    gl_FragColor = vec4(texture2D(picture, (floor(texel) + 0.5 + ramp) / size).rgb, 1.0);
}
)";

GLuint Compile(const Gl& gl, GLenum kind, const char* source) {
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Makes the renderer's context current, as SDL allows: by binding one of its textures.
bool Activate(SDL_Renderer* renderer, SDL_Texture* anchor) {
    SDL_RenderFlush(renderer);
    return SDL_GL_BindTexture(anchor, nullptr, nullptr) == 0;
}

} // namespace

struct SharpProgram::Program {
    std::unique_ptr<SDL_Texture, TextureRelease> anchor; // a 1x1 texture of the renderer
    GLuint id = 0;
    GLint picture = -1;
    GLint size = -1;
    GLint scale = -1;
    GLint middle = -1;
};

void SharpProgram::ProgramRelease::operator()(Program* program) const {
    // The program goes with its context when SDL is already down.
    const Gl* gl = Entries();
    if (program->id != 0 && gl != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0 &&
        SDL_GL_BindTexture(program->anchor.get(), nullptr, nullptr) == 0) {
        gl->DeleteProgram(program->id);
        SDL_GL_UnbindTexture(program->anchor.get());
    }
    delete program;
}

bool SharpProgram::Usable(SDL_Renderer* renderer) {
    if (renderer == renderer_) {
        return program_ != nullptr && !failed_;
    }
    // Another renderer: the old one's program and texture went, or go, with it.
    if (program_) {
        program_->id = 0;
        (void)program_->anchor.release();
        program_.reset();
    }
    renderer_ = renderer;
    failed_ = true;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengl") != 0) {
        return false;
    }
    std::unique_ptr<Program, ProgramRelease> made(new Program);
    made->anchor.reset(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, 1, 1));
    if (!made->anchor || !Activate(renderer, made->anchor.get())) {
        return false;
    }
    const Gl* gl = Entries();
    if (gl != nullptr && HasPrograms(*gl)) {
        const GLuint vertex = Compile(*gl, GL_VERTEX_SHADER, VertexSource);
        const GLuint fragment = Compile(*gl, GL_FRAGMENT_SHADER, FragmentSource);
        if (vertex != 0 && fragment != 0) {
            const GLuint id = gl->CreateProgram();
            gl->AttachShader(id, vertex);
            gl->AttachShader(id, fragment);
            gl->LinkProgram(id);
            GLint linked = GL_FALSE;
            gl->GetProgramiv(id, GL_LINK_STATUS, &linked);
            if (linked == GL_TRUE) {
                made->id = id;
                made->picture = gl->GetUniformLocation(id, "picture");
                made->size = gl->GetUniformLocation(id, "size");
                made->scale = gl->GetUniformLocation(id, "scale");
                made->middle = gl->GetUniformLocation(id, "middle");
            } else {
                gl->DeleteProgram(id);
            }
        }
        // Attached shaders live on in the program; these names are no longer needed.
        for (GLuint shader : {vertex, fragment}) {
            if (shader != 0) {
                gl->DeleteShader(shader);
            }
        }
    }
    SDL_GL_UnbindTexture(made->anchor.get());
    if (made->id == 0) {
        return false;
    }
    program_ = std::move(made);
    failed_ = false;
    return true;
}

// ---- 3. Drawing --------------------------------------------------------------

bool SharpProgram::Draw(SDL_Renderer* renderer, SDL_Texture* picture, int width, int height,
                        const SDL_Rect& area, int outputWidth, int outputHeight, int across,
                        int down) {
    if (!Usable(renderer) || outputWidth <= 0 || outputHeight <= 0) {
        return false;
    }
    const Gl& gl = *Entries();
    SDL_RenderFlush(renderer); // what SDL queued (the clear) goes first
    float unitsAcross = 0;
    float unitsDown = 0;
    if (SDL_GL_BindTexture(picture, &unitsAcross, &unitsDown) != 0) {
        failed_ = true;
        return false;
    }
    if (unitsAcross != 1.0f || unitsDown != 1.0f) {
        // A rectangle or padded texture, not addressed 0..1: the program does not know it.
        SDL_GL_UnbindTexture(picture);
        failed_ = true;
        return false;
    }
    // SDL keeps its own record of the program and the blending: both go back as they were.
    GLint previous = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &previous);
    // The whole output: SDL sets its viewport only before a draw of its own,
    // so after a resize the one in force can still be the old size's.
    GLint viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    gl.Viewport(0, 0, outputWidth, outputHeight);
    const bool blending = gl.IsEnabled(GL_BLEND) == GL_TRUE;
    if (blending) {
        gl.Disable(GL_BLEND);
    }
    gl.UseProgram(program_->id);
    gl.Uniform1i(program_->picture, 0);
    gl.Uniform2f(program_->size, GLfloat(width), GLfloat(height));
    gl.Uniform2f(program_->scale, GLfloat(across), GLfloat(down));
    gl.Uniform2f(program_->middle, 0.5f - 0.5f / GLfloat(across), 0.5f - 0.5f / GLfloat(down));
    // The area in clip space (y up), its corners at the picture's corners.
    const float left = 2.0f * float(area.x) / float(outputWidth) - 1.0f;
    const float right = 2.0f * float(area.x + area.w) / float(outputWidth) - 1.0f;
    const float top = 1.0f - 2.0f * float(area.y) / float(outputHeight);
    const float bottom = 1.0f - 2.0f * float(area.y + area.h) / float(outputHeight);
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(left, top);
    gl.TexCoord2f(GLfloat(width), 0);
    gl.Vertex2f(right, top);
    gl.TexCoord2f(0, GLfloat(height));
    gl.Vertex2f(left, bottom);
    gl.TexCoord2f(GLfloat(width), GLfloat(height));
    gl.Vertex2f(right, bottom);
    gl.End();
    gl.UseProgram(GLuint(previous));
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (blending) {
        gl.Enable(GL_BLEND);
    }
    SDL_GL_UnbindTexture(picture);
    return true;
}

} // namespace platform
