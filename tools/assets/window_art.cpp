// The configuration window's art: the class icon (an hourglass on a clear
// ground; 32 x 32 for the window, other sizes for the desktop) and the
// 200 x 64 bitmap beside the mode list (a small banner).
#include "tools/assets/figures.h"
#include "tools/assets/pictures.h"

#include <algorithm>
#include <cmath>

namespace assets {

Canvas MakeIcon(int size) {
    // Laid out on a 32-unit square; every size draws it afresh, so the
    // outlines stay a pixel or more wide at 16 and crisp at 256.
    const float u = float(size) / WindowIconSize;
    Hourglass g{6.5f * u, 1 * u, 19 * u, 30 * u, 0.45f, true, 61};
    // The brass rim grows slower than the icon: never below 1.7 px, not heavy at 256.
    const float rim = std::pow(std::max(1.0f, u), 0.75f);
    return Render(size, size, 4, [&](float x, float y) {
        // A blue glass disc behind the hourglass gives the icon a body at 16 px.
        float d = CircleSd(x - 16 * u, y - 16 * u, 14.5f * u);
        Rgba disc = Mix(Hex(0x2c5ab0), Hex(0x0c1644), Clamp01((y - 2 * u) / (28.0f * u)));
        disc.a = Fill(d, 1.0f);
        if (d > -1.2f * rim && d < 0.5f * rim) {
            disc = Rgba{theme::BrassLight.r, theme::BrassLight.g, theme::BrassLight.b, disc.a};
        }
        return Over(ShadeHourglass(g, x, y), disc);
    });
}

// The build gives the sizes, so that its install rules and this list agree.
const std::vector<int> ThemeIconSizes = {SANDGLASS_ICON_SIZES};

std::string WindowIconFile(int size) {
    return "DemoIcon" + std::to_string(size) + ".bmp";
}

std::string ThemeIconFolder(int size) {
    return std::to_string(size) + "x" + std::to_string(size) + "/apps";
}

Canvas MakeBitmap(Typesetter& type) {
    Hourglass g{10, 4, 27, 56, 0.4f, true, 63};
    LetterStyle gold = Gold(1.6f);
    Lettering title = FitText(type, Font::SerifBold, "SANDGLASS", 6, 46, 9, 146, 26, 1.05f);
    LetterStyle small = NightGlass(1.2f);
    small.bevel = 0;
    Lettering by = FitText(type, Font::SerifBoldItalic, "by Brasswick", 2, 80, 41, 80, 14, 1.0f);
    return Render(WindowBitmapWidth, WindowBitmapHeight, 3, [&](float x, float y) {
        Rgba c = ShadeSky(x * 1.4f, y * 2.4f, 150, 71);
        c = Over(ShadeDunes(x * 1.6f, y * 1.6f + 10, 92, 73), c);
        c = Over(ShadeLetters(title, x, y, gold), c);
        c = Over(ShadeLetters(by, x, y, small), c);
        c = Over(ShadeHourglass(g, x, y), c);
        c.a = 1;
        return c;
    });
}

} // namespace assets
