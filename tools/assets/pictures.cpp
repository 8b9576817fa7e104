// The member table of "sandglas.dat" and the dispatch to each picture's maker.
#include "tools/assets/pictures.h"

#include <cstring>
#include <exception>
#include <future>
#include <stdexcept>

namespace assets {

const std::array<PictureEntry, PictureCount> Pictures = {{
    {"p1txtre.raw", 256, 256, Kind::Texture}, {"p1title.raw", 320, 200, Kind::Screen},
    {"p1weird.raw", 320, 200, Kind::Screen},  {"p1pres.raw", 220, 19, Kind::Sprite},
    {"p1code.raw", 132, 23, Kind::Sprite},    {"p1gfx.raw", 93, 27, Kind::Sprite},
    {"p1music.raw", 146, 20, Kind::Sprite},   {"p1qox.raw", 216, 14, Kind::Sprite},
    {"p1zirv.raw", 106, 17, Kind::Sprite},    {"p1yub.raw", 171, 14, Kind::Sprite},
    {"p2greets.raw", 120, 19, Kind::Sprite},  {"p2wrlc.raw", 110, 17, Kind::Sprite},
    {"p2dst.raw", 135, 17, Kind::Sprite},     {"p3txtre.raw", 256, 256, Kind::Texture},
    {"p3liz.raw", 85, 150, Kind::Sprite},     {"p4txtre.raw", 256, 256, Kind::Texture},
    {"p4ball.raw", 32, 32, Kind::Sprite},     {"p4tv.raw", 102, 75, Kind::Sprite},
    {"p5txtre.raw", 256, 256, Kind::Texture}, {"p5endpic.raw", 320, 200, Kind::Screen},
    {"p5abo.raw", 84, 137, Kind::Sprite},
}};

std::string StemOf(const PictureEntry& p) {
    std::string s = p.member;
    return s.substr(0, s.rfind('.'));
}

bool IsFigure(const PictureEntry& p) {
    static const char* const figures[] = {"p3liz.raw", "p4ball.raw", "p4tv.raw", "p5abo.raw"};
    for (const char* f : figures) {
        if (std::strcmp(f, p.member) == 0) {
            return true;
        }
    }
    return false;
}

bool NeedsLettering(const PictureEntry& p) {
    return p.kind == Kind::Sprite
               ? !IsFigure(p)
               : std::strcmp(p.member, "p1weird.raw") != 0 && p.kind == Kind::Screen;
}

std::vector<std::vector<uint16_t>>
MakePictures(Typesetter& type, const std::function<bool(const PictureEntry&)>& wanted) {
    std::vector<std::vector<uint16_t>> out(Pictures.size());
    // SDL2_ttf serves one thread, so the lettered pictures stay on this one
    // and the others are drawn beside them; each picture is independent, so
    // the bytes do not depend on the timing.
    auto unlettered = std::async(std::launch::async, [&] {
        for (size_t i = 0; i < Pictures.size(); ++i) {
            if (!NeedsLettering(Pictures[i]) && wanted(Pictures[i])) {
                out[i] = MakePicture(Pictures[i], type);
            }
        }
    });
    std::exception_ptr failed;
    try {
        for (size_t i = 0; i < Pictures.size(); ++i) {
            if (NeedsLettering(Pictures[i]) && wanted(Pictures[i])) {
                out[i] = MakePicture(Pictures[i], type);
            }
        }
    } catch (...) {
        failed = std::current_exception();
    }
    unlettered.get(); // rethrows the other thread's failure
    if (failed) {
        std::rethrow_exception(failed);
    }
    return out;
}

std::vector<uint16_t> MakePicture(const PictureEntry& p, Typesetter& type) {
    std::vector<uint16_t> px;
    switch (p.kind) {
    case Kind::Texture:
        px = MakeTexture(p);
        break;
    case Kind::Screen:
        px = MakeScreen(p, type);
        break;
    case Kind::Sprite:
        px = IsFigure(p) ? MakeFigure(p) : MakeLabel(p, type);
        break;
    }
    if (px.size() != size_t(p.width) * p.height) {
        throw std::logic_error(std::string("sandglass-assets: ") + p.member + " came out " +
                               std::to_string(px.size()) + " pixels");
    }
    return px;
}

} // namespace assets
