// The lettered sprites: the presents line, the three role labels and credit
// names, the greetings label and the two greeted groups. They fly, spin,
// circle and blend at half weight over moving pictures, so every one has a
// dark outline and bevelled, ramped letters; a box wider than its word gets
// ornament bars so the sprite reads as one shape.
#include "tools/assets/figures.h"
#include "tools/assets/pictures.h"

#include <cstring>

namespace assets {

namespace {

struct LabelDesign {
    const char* text;
    Font font;
    int tracking; // in hundredths of the em
    LetterStyle style;
    bool ornaments;
};

LetterStyle Glass(float outline) {
    LetterStyle s;
    s.top = Hex(0xffffff);
    s.middle = Hex(0xa8dcff);
    s.bottom = Hex(0x3f7fe0);
    s.edge = Hex(0x050818);
    s.outline = outline;
    return s;
}

LetterStyle Copper(float outline) {
    LetterStyle s;
    s.top = Hex(0xfff0d8);
    s.middle = Hex(0xffb870);
    s.bottom = Hex(0xc0502a);
    s.edge = Hex(0x12060a);
    s.outline = outline;
    return s;
}

std::vector<uint16_t> DrawLabel(const DataMember& m, Typesetter& type, const LabelDesign& d) {
    const int W = m.width, H = m.height;
    const float margin = 1 + d.style.outline + 0.3f;
    const float boxW = float(W) - 2 * margin, boxH = float(H) - 2 * margin;

    // Short words in wide boxes may be widened more, so they are not lost between the bars.
    float widen = std::strlen(d.text) <= 3 ? 1.7f : 1.35f;
    Lettering l = FitText(type, d.font, d.text, d.tracking, margin, margin, boxW, boxH, widen);
    float x0 = l.inkLeft, y0 = l.inkTop, w = l.inkRight - l.inkLeft, h = l.inkBottom - l.inkTop;
    float spare = boxW - w;
    if (d.ornaments && spare > 16) {
        float gap = std::max(3.0f, float(H) * 0.18f);
        l.barY = y0 + h * 0.55f;
        l.barHalf = std::max(0.8f, float(H) * 0.06f);
        l.leftFrom = margin;
        l.leftTo = x0 - gap;
        l.rightFrom = x0 + w + gap;
        l.rightTo = float(W) - margin;
    }
    Canvas c = Render(W, H, 4, [&](float x, float y) { return ShadeLetters(l, x, y, d.style); });
    std::vector<uint16_t> px = ToPixels(c, true, 0.45f);
    FillEnclosedKey(px, W, H, To565(d.style.edge, 0, 0));
    return px;
}

} // namespace

std::vector<uint16_t> DrawPresentsLabel(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type,
                     {"BRASSWICK PRESENTS", Font::SansCondensedBold, 8, Gold(1.6f), false});
}

std::vector<uint16_t> DrawCodeLabel(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"code", Font::SerifBoldItalic, 2, Gold(2.0f), true});
}

std::vector<uint16_t> DrawGfxLabel(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"graphics", Font::SerifBoldItalic, 0, Gold(2.0f), false});
}

std::vector<uint16_t> DrawMusicLabel(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"music", Font::SerifBoldItalic, 2, Gold(2.0f), true});
}

std::vector<uint16_t> DrawCodeCredit(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"QOX", Font::SansBold, 24, Glass(1.1f), true});
}

std::vector<uint16_t> DrawGfxCredit(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"ZIRV", Font::SansBold, 16, Glass(1.5f), true});
}

std::vector<uint16_t> DrawMusicCredit(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"YUB", Font::SansBold, 24, Glass(1.1f), true});
}

std::vector<uint16_t> DrawGreetsLabel(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"greetings", Font::SerifBoldItalic, 0, Gold(1.8f), false});
}

std::vector<uint16_t> DrawGreetFirst(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"Tidemill", Font::SansBold, 6, Glass(1.6f), true});
}

std::vector<uint16_t> DrawGreetSecond(const DataMember& m, Typesetter& type) {
    return DrawLabel(m, type, {"Copper Orrery", Font::SansCondensedBold, 4, Copper(1.6f), false});
}

} // namespace assets
