// Lookup of the resources that embed.S brings into the binary.
#include "resources/resources.h"

#include <cstring>

extern "C" {
// The labels mark where a resource's bytes begin and where they stop, one past the last. Only
// their addresses matter, and C linkage keeps the names unmangled so that they match the
// assembler's symbols.
extern const unsigned char sg_res_icon_start[], sg_res_icon_end[];
extern const unsigned char sg_res_icon16_start[], sg_res_icon16_end[];
extern const unsigned char sg_res_icon48_start[], sg_res_icon48_end[];
extern const unsigned char sg_res_icon64_start[], sg_res_icon64_end[];
extern const unsigned char sg_res_bitmap_start[], sg_res_bitmap_end[];
extern const unsigned char sg_res_font_start[], sg_res_font_end[];
extern const unsigned char sg_res_bold_font_start[], sg_res_bold_font_end[];
}

namespace resources {

namespace {
struct Entry {
    const char* name;
    const unsigned char* start;
    const unsigned char* end;
};
// The search takes the first match, so a name must appear once; a new resource needs its pair of
// symbols declared above and a row here.
const Entry Table[] = {
    {"DemoIcon", sg_res_icon_start, sg_res_icon_end},
    {"DemoIcon16", sg_res_icon16_start, sg_res_icon16_end},
    {"DemoIcon48", sg_res_icon48_start, sg_res_icon48_end},
    {"DemoIcon64", sg_res_icon64_start, sg_res_icon64_end},
    {"DemoBitmap", sg_res_bitmap_start, sg_res_bitmap_end},
    {"UiFont", sg_res_font_start, sg_res_font_end},
    {"UiFontBold", sg_res_bold_font_start, sg_res_bold_font_end},
};
} // namespace

// Names match exactly, case included. The result points into the program's own image, so callers
// must not free it; a null or unknown name gives null data and size 0, which LoadPicture turns
// into an empty picture.
Embedded FindResource(const char* name) {
    if (name == nullptr) {
        return {nullptr, 0};
    }
    for (const Entry& entry : Table) {
        if (std::strcmp(entry.name, name) == 0) {
            // A start at 0x1000 and an end at 0x1400 give 1024 bytes.
            return {entry.start, static_cast<size_t>(entry.end - entry.start)};
        }
    }
    return {nullptr, 0};
}

} // namespace resources
