// libFuzzer target: arbitrary bytes as an art file, read at every size that a
// member or the window's icon and bitmap has. A read either gives exactly
// the asked number of pixels or refuses with std::runtime_error; anything
// else (a crash, a leak, a huge allocation, another exception) is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>

#include "demo/members.h"
#include "tools/assets/image_files.h"

namespace {

const char* const ArtPath = "art.png";

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_art: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(ArtPath, "wb");
    Require(file != nullptr && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0,
            "cannot write the art file");
    static const std::set<std::pair<int, int>> sizes = [] {
        std::set<std::pair<int, int>> s = {{32, 32}, {200, 64}};
        for (const DataMember* m : DataMembers) {
            s.insert({m->width, m->height});
        }
        return s;
    }();
    for (const auto& [w, h] : sizes) {
        try {
            Require(assets::LoadArtPng(ArtPath, w, h).size() == size_t(w) * h,
                    "a picture of another size was taken");
            assets::Canvas c = assets::LoadArtCanvas(ArtPath, w, h);
            Require(c.width == w && c.height == h && c.pixels.size() == size_t(w) * h,
                    "a canvas of another size was taken");
        } catch (const std::runtime_error&) {
            // refused: the reader's answer to a file that is not the asked PNG
        }
    }
    return 0;
}
