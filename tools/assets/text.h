// Lettering for the pictures: DejaVu text set through SDL2_ttf into coverage
// masks, turned into signed-distance fields so that labels can be filled,
// bevelled and outlined at any size, and placed into a target box.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct _TTF_Font;

namespace assets {

// Where the DejaVu fonts are looked for (set by the build).
const char* DefaultFontDir();

enum class Font { Sans, SansBold, Serif, SerifBold, SerifBoldItalic, SansCondensedBold };

// Coverage 0..1 per pixel, row-major.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> a;
};

// Opens the DejaVu fonts on demand and sets text with them. Owns SDL2_ttf's
// initialisation and every opened font; one thread only. The constructor
// throws std::runtime_error when SDL2_ttf cannot start.
class Typesetter {
public:
    explicit Typesetter(std::string fontDir);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    // The coverage of `text` at `pixels` em size, cropped to its ink plus
    // `pad` empty pixels on every side; `tracking` adds pixels between letters.
    // Throws std::runtime_error naming the font file when it cannot be opened.
    Mask Set(Font font, int pixels, const std::string& text, int tracking = 0, int pad = 0);

private:
    _TTF_Font* Open(Font font, int pixels);
    std::string fontDir_;
    std::map<std::pair<int, int>, _TTF_Font*> fonts_;
};

// A signed-distance field of a mask (negative inside, in mask pixels), mapped
// into a target box: Distance() takes target coordinates and answers in
// target pixels.
class TextField {
public:
    TextField() = default;
    // Places the mask's full extent into the box (x, y, w, h) of the target.
    TextField(const Mask& m, float x, float y, float w, float h);
    float Distance(float x, float y) const;
    // Where (x, y) lies inside the placed box, 0..1 each way.
    float U(float x) const { return (x - x_) / w_; }
    float V(float y) const { return (y - y_) / h_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<float> d_;
    float x_ = 0, y_ = 0, w_ = 1, h_ = 1, kx_ = 1, ky_ = 1;
};

} // namespace assets
