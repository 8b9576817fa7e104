// The demo's pictures: every member of "sandglas.dat" (demo/members.h) in
// the library's order with the code that draws it; plus the configuration
// window's icon and bitmap.
#pragma once

#include "demo/members.h"
#include "tools/assets/raster.h"
#include "tools/assets/text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assets {

// A drawing gives member.width x member.height RGB565 pixels, row-major,
// the same on every run. A lettered one sets text, so it needs the
// Typesetter and its thread; it throws std::runtime_error when a font cannot
// be opened.
using PlainDrawing = std::vector<uint16_t> (*)(const DataMember& member);
using LetteredDrawing = std::vector<uint16_t> (*)(const DataMember& member, Typesetter& type);

struct PictureEntry {
    const DataMember* member;
    PlainDrawing plain; // exactly one of the two is set
    LetteredDrawing lettered;
};

extern const std::array<PictureEntry, DataMembers.size()> Pictures;

// The member name without ".raw": the name of its PNG ("p1title" -> "p1title.png").
std::string StemOf(const DataMember& m);

// Draws picture `p`. Throws what its drawing throws, and std::logic_error
// when the drawing came out at another size.
std::vector<uint16_t> MakePicture(const PictureEntry& p, Typesetter& type);

// Draws every picture for which `wanted` is true, in table order (the others
// stay empty), using a second thread for the pictures without lettering.
// Throws what MakePicture throws.
std::vector<std::vector<uint16_t>>
MakePictures(Typesetter& type, const std::function<bool(const PictureEntry&)>& wanted);

// The configuration window's icon, an hourglass on a clear ground with
// straight alpha, drawn at `size` x `size` pixels (32 for the window, the
// others for the desktop's icon theme), and its 200 x 64 bitmap (opaque;
// stored with 256 colours by the resource writer).
inline constexpr int WindowIconSize = 32;
// The icon's other sizes in the program, for window managers' task lists and
// switchers (drawn afresh, as the theme's are, also when art gives the 32),
// and the resource file of one ("DemoIcon16.bmp").
inline constexpr std::array<int, 3> WindowIconOtherSizes = {16, 48, 64};
std::string WindowIconFile(int size);
inline constexpr int WindowBitmapWidth = 200, WindowBitmapHeight = 64;
Canvas MakeIcon(int size = WindowIconSize);
Canvas MakeBitmap(Typesetter& type);

// The sizes of the desktop icon in the hicolor theme (the build's list), and
// the folder of one below the theme's root ("48x48/apps").
extern const std::vector<int> ThemeIconSizes;
std::string ThemeIconFolder(int size);

// The drawings, one file per kind.
// textures.cpp
std::vector<uint16_t> DrawLatticeTexture(const DataMember& m);
std::vector<uint16_t> DrawTunnelTexture(const DataMember& m);
std::vector<uint16_t> DrawClockworkTexture(const DataMember& m);
std::vector<uint16_t> DrawRingsTexture(const DataMember& m);
// screens.cpp
std::vector<uint16_t> DrawTitleScreen(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawWeirdScreen(const DataMember& m);
std::vector<uint16_t> DrawEndScreen(const DataMember& m, Typesetter& type);
// labels.cpp
std::vector<uint16_t> DrawPresentsLabel(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawCodeLabel(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawGfxLabel(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawMusicLabel(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawCodeCredit(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawGfxCredit(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawMusicCredit(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawGreetsLabel(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawGreetFirst(const DataMember& m, Typesetter& type);
std::vector<uint16_t> DrawGreetSecond(const DataMember& m, Typesetter& type);
// sprites.cpp
std::vector<uint16_t> DrawLizard(const DataMember& m);
std::vector<uint16_t> DrawBall(const DataMember& m);
std::vector<uint16_t> DrawTelevision(const DataMember& m);
std::vector<uint16_t> DrawFinalHourglass(const DataMember& m);

} // namespace assets
