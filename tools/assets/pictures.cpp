// Each member of "sandglas.dat" with its drawing, and the drawing of them all.
#include "tools/assets/pictures.h"

#include <exception>
#include <future>
#include <stdexcept>

namespace assets {

constexpr std::array<PictureEntry, DataMembers.size()> Pictures = {{
    {&PartOneTextureMember, DrawLatticeTexture, nullptr},
    {&TitleScreenMember, nullptr, DrawTitleScreen},
    {&WeirdScreenMember, DrawWeirdScreen, nullptr},
    {&PresentsMember, nullptr, DrawPresentsLabel},
    {&CodeLabelMember, nullptr, DrawCodeLabel},
    {&GfxLabelMember, nullptr, DrawGfxLabel},
    {&MusicLabelMember, nullptr, DrawMusicLabel},
    {&CodeCreditMember, nullptr, DrawCodeCredit},
    {&GfxCreditMember, nullptr, DrawGfxCredit},
    {&MusicCreditMember, nullptr, DrawMusicCredit},
    {&GreetsLabelMember, nullptr, DrawGreetsLabel},
    {&GreetFirstMember, nullptr, DrawGreetFirst},
    {&GreetSecondMember, nullptr, DrawGreetSecond},
    {&TunnelTextureMember, DrawTunnelTexture, nullptr},
    {&TunnelSpriteMember, DrawLizard, nullptr},
    {&BulgeTextureMember, DrawClockworkTexture, nullptr},
    {&BallMember, DrawBall, nullptr},
    {&TvMember, DrawTelevision, nullptr},
    {&PolarTextureMember, DrawRingsTexture, nullptr},
    {&EndScreenMember, nullptr, DrawEndScreen},
    {&FinalSpriteMember, DrawFinalHourglass, nullptr},
}};

// The library's order is the member table's. (That each row has one drawing
// is tested: GCC's sanitizers make a function's address no constant.)
constexpr bool InTheMemberTablesOrder() {
    for (size_t i = 0; i < Pictures.size(); ++i) {
        if (Pictures[i].member != DataMembers[i]) {
            return false;
        }
    }
    return true;
}
static_assert(InTheMemberTablesOrder());

std::string StemOf(const DataMember& m) {
    std::string s = m.name;
    return s.substr(0, s.rfind('.'));
}

std::vector<std::vector<uint16_t>>
MakePictures(Typesetter& type, const std::function<bool(const PictureEntry&)>& wanted) {
    std::vector<std::vector<uint16_t>> out(Pictures.size());
    // SDL2_ttf serves one thread, so the lettered pictures stay on this one
    // and the others are drawn beside them; each picture is independent, so
    // the bytes do not depend on the timing.
    auto unlettered = std::async(std::launch::async, [&] {
        for (size_t i = 0; i < Pictures.size(); ++i) {
            if (Pictures[i].plain && wanted(Pictures[i])) {
                out[i] = MakePicture(Pictures[i], type);
            }
        }
    });
    std::exception_ptr failed;
    try {
        for (size_t i = 0; i < Pictures.size(); ++i) {
            if (Pictures[i].lettered && wanted(Pictures[i])) {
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
    std::vector<uint16_t> px = p.plain ? p.plain(*p.member) : p.lettered(*p.member, type);
    if (px.size() != p.member->Pixels()) {
        throw std::logic_error(std::string("sandglass-assets: ") + p.member->name + " came out " +
                               std::to_string(px.size()) + " pixels");
    }
    return px;
}

} // namespace assets
