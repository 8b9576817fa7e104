// Resources embedded into the program at build time: the windows' icon (at
// 32 px, and as "DemoIcon16", "DemoIcon48", "DemoIcon64" at other sizes), the
// configuration window's bitmap (BMP files) and the UI fonts (TrueType).
#pragma once

#include <cstddef>

namespace resources {

struct Embedded {
    const unsigned char* data;
    size_t size;
};

// The resource of that name ("DemoIcon", "DemoBitmap", "UiFont", "UiFontBold"),
// or {nullptr, 0} for an unknown name. Any thread.
Embedded FindResource(const char* name);

} // namespace resources
