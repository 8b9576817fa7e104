// Resources embedded into the program at build time: the configuration
// window's icon and bitmap (BMP files) and the UI fonts (TrueType).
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
