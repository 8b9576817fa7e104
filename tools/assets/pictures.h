// The demo's pictures: the members of "sandglas.dat" in the show's reading
// order, with their sizes, and the code that draws each of them; plus the
// configuration window's icon and bitmap.
#pragma once

#include "tools/assets/raster.h"
#include "tools/assets/text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assets {

enum class Kind { Texture, Screen, Sprite };

struct PictureEntry {
    const char* member; // name in the library, e.g. "p1title.raw"
    int width;
    int height;
    Kind kind; // sprites use the key colour for their background
};

inline constexpr int PictureCount = 21;
extern const std::array<PictureEntry, PictureCount> Pictures;

// The member name without ".raw": the name of its PNG ("p1title" -> "p1title.png").
std::string StemOf(const PictureEntry& p);

// The TV's screen, which stays key colour so that the inset shows through.
inline constexpr int TvScreenLeft = 7, TvScreenRight = 86, TvScreenTop = 20, TvScreenBottom = 69;

// Draws picture `p`: width x height RGB565 pixels, row-major. Deterministic.
// Throws std::runtime_error when a font cannot be opened.
std::vector<uint16_t> MakePicture(const PictureEntry& p, Typesetter& type);

// Whether drawing `p` sets text (and so needs the Typesetter's thread).
bool NeedsLettering(const PictureEntry& p);

// Draws every picture for which `wanted` is true, in table order (the others
// stay empty), using a second thread for the pictures without lettering.
// Throws what MakePicture throws.
std::vector<std::vector<uint16_t>>
MakePictures(Typesetter& type, const std::function<bool(const PictureEntry&)>& wanted);

// The configuration window's 32 x 32 icon (straight alpha) and its
// 200 x 64 bitmap (opaque; stored with 256 colours by the resource writer).
Canvas MakeIcon(Typesetter& type);
Canvas MakeBitmap(Typesetter& type);

// Drawing units, one per file.
std::vector<uint16_t> MakeTexture(const PictureEntry& p);
std::vector<uint16_t> MakeScreen(const PictureEntry& p, Typesetter& type);
std::vector<uint16_t> MakeLabel(const PictureEntry& p, Typesetter& type);
std::vector<uint16_t> MakeFigure(const PictureEntry& p);

} // namespace assets
