// The members of "sandglas.dat": each picture's name, size and role, in the
// show's reading order, and where the television's screen lies in its
// picture. Pure data with no dependency, so that the show's loaders, the asset
// maker that draws the pictures and the tests of both read the one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// How the show uses a picture, which decides how it is drawn.
enum class MemberRole : uint8_t {
    Texture, // 256 x 256, scrolled with wrap-around, so it tiles both ways
    Screen,  // a whole 320 x 200 frame
    Sprite,  // drawn over other pictures; KeyColour16 marks its background
};

struct DataMember {
    const char* name; // the library name: at most 12 characters
    uint16_t width;
    uint16_t height;
    MemberRole role;

    constexpr size_t Pixels() const { return size_t{width} * height; }
};

inline constexpr DataMember PartOneTextureMember{"p1txtre.raw", 256, 256, MemberRole::Texture};
inline constexpr DataMember TitleScreenMember{"p1title.raw", 320, 200, MemberRole::Screen};
inline constexpr DataMember WeirdScreenMember{"p1weird.raw", 320, 200, MemberRole::Screen};
inline constexpr DataMember PresentsMember{"p1pres.raw", 220, 19, MemberRole::Sprite};
inline constexpr DataMember CodeLabelMember{"p1code.raw", 132, 23, MemberRole::Sprite};
inline constexpr DataMember GfxLabelMember{"p1gfx.raw", 93, 27, MemberRole::Sprite};
inline constexpr DataMember MusicLabelMember{"p1music.raw", 146, 20, MemberRole::Sprite};
inline constexpr DataMember CodeCreditMember{"p1qox.raw", 216, 14, MemberRole::Sprite};
inline constexpr DataMember GfxCreditMember{"p1zirv.raw", 106, 17, MemberRole::Sprite};
inline constexpr DataMember MusicCreditMember{"p1yub.raw", 171, 14, MemberRole::Sprite};
inline constexpr DataMember GreetsLabelMember{"p2greets.raw", 120, 19, MemberRole::Sprite};
inline constexpr DataMember GreetFirstMember{"p2wrlc.raw", 110, 17, MemberRole::Sprite};
inline constexpr DataMember GreetSecondMember{"p2dst.raw", 135, 17, MemberRole::Sprite};
inline constexpr DataMember TunnelTextureMember{"p3txtre.raw", 256, 256, MemberRole::Texture};
inline constexpr DataMember TunnelSpriteMember{"p3liz.raw", 85, 150, MemberRole::Sprite};
inline constexpr DataMember BulgeTextureMember{"p4txtre.raw", 256, 256, MemberRole::Texture};
inline constexpr DataMember BallMember{"p4ball.raw", 32, 32, MemberRole::Sprite};
inline constexpr DataMember TvMember{"p4tv.raw", 102, 75, MemberRole::Sprite};
inline constexpr DataMember PolarTextureMember{"p5txtre.raw", 256, 256, MemberRole::Texture};
inline constexpr DataMember EndScreenMember{"p5endpic.raw", 320, 200, MemberRole::Screen};
inline constexpr DataMember FinalSpriteMember{"p5abo.raw", 84, 137, MemberRole::Sprite};

// Every member in reading order: the order of the library's entries.
inline constexpr std::array<const DataMember*, 21> DataMembers = {
    &PartOneTextureMember, &TitleScreenMember,   &WeirdScreenMember,
    &PresentsMember,       &CodeLabelMember,     &GfxLabelMember,
    &MusicLabelMember,     &CodeCreditMember,    &GfxCreditMember,
    &MusicCreditMember,    &GreetsLabelMember,   &GreetFirstMember,
    &GreetSecondMember,    &TunnelTextureMember, &TunnelSpriteMember,
    &BulgeTextureMember,   &BallMember,          &TvMember,
    &PolarTextureMember,   &EndScreenMember,     &FinalSpriteMember,
};

// The television's screen in TvMember's picture: part four pastes its
// quarter-size copy of the frame there, so the picture keeps it key colour.
inline constexpr int TvScreenLeft = 7;
inline constexpr int TvScreenTop = 20;
inline constexpr int TvScreenWidth = 80;
inline constexpr int TvScreenHeight = 50;
