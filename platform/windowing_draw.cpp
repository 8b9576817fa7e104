// The look of a late-1990s dialog: grey button faces, bevelled 3-D edges,
// etched group frames, white sunken fields, navy selection, embossed disabled
// text. Draws through any SDL_Renderer, so a test can draw into memory.
//
// Sections: fonts · primitives · controls · the window.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>

#include "platform/windowing.h"
#include "platform/windowing_native.h"
#include "platform/windowing_sdl.h"
#include "resources/resources.h"

namespace platform::detail {

namespace {

// Highlight, Light, Shadow and DarkShadow run from lightest to darkest, with Face lying between
// Light and Shadow; the bevels pair them so that light seems to fall from the top left. DarkShadow
// also fills the client area of a window whose class asks for a black background.
constexpr SDL_Color Face{192, 192, 192, 255};
constexpr SDL_Color Highlight{255, 255, 255, 255};
constexpr SDL_Color Light{223, 223, 223, 255};
constexpr SDL_Color Shadow{128, 128, 128, 255};
constexpr SDL_Color DarkShadow{0, 0, 0, 255};
constexpr SDL_Color FieldBack{255, 255, 255, 255};
constexpr SDL_Color Text{0, 0, 0, 255};
constexpr SDL_Color SelectionBack{0, 0, 128, 255};
constexpr SDL_Color SelectionText{255, 255, 255, 255};

// Passed to SDL_ttf as the font size, and the base of the line spacing that TextLineHeight falls
// back to without a font (11 + 2 = 13).
constexpr int FontPixels = 11;

// --- Fonts ---------------------------------------------------------------------

TTF_Font* UiFont = nullptr;
// May stay null even when UiFont is loaded; DrawButton then uses UiFont for the default button as
// well.
TTF_Font* UiBoldFont = nullptr;

// Returns null both when the resource is missing, which is silent, and when SDL_ttf rejects it,
// which is reported on standard error.
TTF_Font* OpenEmbeddedFont(const char* name) {
    const resources::Embedded found = resources::FindResource(name);
    if (found.data == nullptr) {
        return nullptr;
    }
    // This wraps the resource bytes without copying them, and SDL_ttf goes on reading from the
    // stream while the font is open, so the bytes must outlive the font.
    SDL_RWops* rw = SDL_RWFromConstMem(found.data, static_cast<int>(found.size));
    // The 1 hands `rw` to SDL_ttf, which closes it with the font, or at once if opening fails;
    // closing it here as well would release it twice.
    TTF_Font* font = TTF_OpenFontRW(rw, 1, FontPixels);
    if (font == nullptr) {
        std::fprintf(stderr, "windowing: cannot open the embedded font %s: %s\n", name,
                     TTF_GetError());
    }
    return font;
}

// --- Primitives -----------------------------------------------------------------

void SetColour(SDL_Renderer* r, SDL_Color c) {
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
}

// Empty rectangles are skipped, so callers can pass the result of an Inset that has shrunk to
// nothing.
void Fill(SDL_Renderer* r, const SDL_Rect& rect, SDL_Color c) {
    if (rect.w > 0 && rect.h > 0) {
        SetColour(r, c);
        SDL_RenderFillRect(r, &rect);
    }
}

// Both end points are drawn, so callers pass the last column itself, x + w - 1, and not the edge
// after it.
void HLine(SDL_Renderer* r, int x0, int x1, int y, SDL_Color c) {
    SetColour(r, c);
    SDL_RenderDrawLine(r, x0, y, x1, y);
}

void VLine(SDL_Renderer* r, int x, int y0, int y1, SDL_Color c) {
    SetColour(r, c);
    SDL_RenderDrawLine(r, x, y0, x, y1);
}

// One ring of a bevel: top and left in `topLeft`, bottom and right in `bottomRight`.
void Ring(SDL_Renderer* r, const SDL_Rect& rect, SDL_Color topLeft, SDL_Color bottomRight) {
    if (rect.w <= 0 || rect.h <= 0) {
        return;
    }
    // The last column and row inside the rectangle: x = 10 and w = 5 give x1 = 14.
    const int x1 = rect.x + rect.w - 1, y1 = rect.y + rect.h - 1;
    HLine(r, rect.x, x1, rect.y, topLeft);
    VLine(r, rect.x, rect.y, y1, topLeft);
    // Drawn after the top and left lines, so the top-right and bottom-left corner pixels take the
    // `bottomRight` colour.
    HLine(r, rect.x, x1, y1, bottomRight);
    VLine(r, x1, rect.y, y1, bottomRight);
}

// Sizes stop at zero instead of going negative: a width of 5 inset by 3 gives 0, not -1, and Fill
// and Ring then draw nothing.
SDL_Rect Inset(const SDL_Rect& rect, int by) {
    return {rect.x + by, rect.y + by, std::max(0, rect.w - 2 * by), std::max(0, rect.h - 2 * by)};
}

// Paints just the two outermost pixels on each side; the caller fills the inside.
void RaisedBevel(SDL_Renderer* r, const SDL_Rect& rect) {
    Ring(r, rect, Highlight, DarkShadow);
    Ring(r, Inset(rect, 1), Light, Shadow);
}

// The raised bevel with its light reversed: dark above and to the left, bright below and to the
// right. It is two pixels thick, which is why fields are inset by 2.
void SunkenBevel(SDL_Renderer* r, const SDL_Rect& rect) {
    Ring(r, rect, Shadow, Highlight);
    Ring(r, Inset(rect, 1), DarkShadow, Light);
}

// The light dither of a ticked push-like button and of a scroll bar's track.
void Dither(SDL_Renderer* r, const SDL_Rect& rect) {
    Fill(r, rect, Face);
    SetColour(r, Highlight);
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        // The start offset selects the pixels whose x + y is even. With rect.x = 3, row 4 starts
        // at x = 4 and row 5 at x = 3. The pattern therefore follows window coordinates, and
        // neighbouring dithered areas join without a seam.
        for (int x = rect.x + ((y + rect.x) & 1); x < rect.x + rect.w; x += 2) {
            SDL_RenderDrawPoint(r, x, y);
        }
    }
}

// Dots every second pixel along the four edges, counted from the top-left corner. Nothing inside
// the rectangle is touched, so it can be drawn over finished content.
void FocusRect(SDL_Renderer* r, const SDL_Rect& rect, SDL_Color c) {
    SetColour(r, c);
    const int x1 = rect.x + rect.w - 1, y1 = rect.y + rect.h - 1;
    for (int x = rect.x; x <= x1; x += 2) {
        SDL_RenderDrawPoint(r, x, rect.y);
        SDL_RenderDrawPoint(r, x, y1);
    }
    for (int y = rect.y; y <= y1; y += 2) {
        SDL_RenderDrawPoint(r, rect.x, y);
        SDL_RenderDrawPoint(r, x1, y);
    }
}

enum class Align { Left, Centre };

// Draws one line of text vertically centred in `box`, clipped to it.
void DrawText(SDL_Renderer* r, TTF_Font* font, const std::string& text, SDL_Color colour,
              const SDL_Rect& box, Align align) {
    if (font == nullptr || text.empty() || box.w <= 0 || box.h <= 0) {
        return;
    }
    // The glyphs carry their smooth edges in the alpha channel. The texture made from this surface
    // blends by its own mode, so the renderer's draw blend mode, which DrawTopLevel turns off,
    // does not affect text.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), colour);
    if (surface == nullptr) {
        return;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(r, surface);
    if (texture != nullptr) {
        // Text taller than the box gets a negative offset and loses rows at both top and bottom:
        // 14 rows in a box of 10 start at -2.
        SDL_Rect dest{box.x, box.y + (box.h - surface->h) / 2, surface->w, surface->h};
        if (align == Align::Centre) {
            dest.x = box.x + (box.w - surface->w) / 2;
        }
        SDL_Rect clipped{};
        if (SDL_IntersectRect(&dest, &box, &clipped) == SDL_TRUE) {
            // The visible part in the text's own coordinates, the same size as `clipped`, so the
            // copy cuts the text and does not stretch it. For example, text 70 wide centred in a
            // box at x = 10 of width 50 has dest.x = 0; the clipped part starts at 10, so source.x
            // = 10 and 50 columns are copied.
            const SDL_Rect source{clipped.x - dest.x, clipped.y - dest.y, clipped.w, clipped.h};
            SDL_RenderCopy(r, texture, &source, &clipped);
        }
        SDL_DestroyTexture(texture);
    }
    SDL_FreeSurface(surface);
}

// Enabled text in `colour`; disabled text embossed, as the era drew it.
void DrawLabel(SDL_Renderer* r, TTF_Font* font, const std::string& text, bool enabled,
               SDL_Color colour, const SDL_Rect& box, Align align) {
    if (enabled) {
        DrawText(r, font, text, colour, box, align);
        return;
    }
    // The white copy goes first, one pixel down and right, so that the grey text covers it and
    // leaves just a bright rim. `colour` plays no part in the disabled look.
    DrawText(r, font, text, Highlight, {box.x + 1, box.y + 1, box.w, box.h}, align);
    DrawText(r, font, text, Shadow, box, align);
}

// Four rows, 1, 3, 5 and 7 pixels wide, starting at the tip. Both directions use rows cy - 2 to cy
// + 1: in a 16 by 16 box at the origin the up arrow has its tip at (8, 6) and its base on row 9,
// while the down arrow has its tip on row 9.
void Triangle(SDL_Renderer* r, const SDL_Rect& box, bool up, SDL_Color c) {
    SetColour(r, c);
    const int cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    for (int row = 0; row < 4; ++row) {
        const int y = up ? cy - 2 + row : cy + 1 - row;
        SDL_RenderDrawLine(r, cx - row, y, cx + row, y);
    }
}

// A square arrow button of a scroll bar or a drop-down list.
void ArrowButton(SDL_Renderer* r, const SDL_Rect& box, bool up, bool enabled) {
    Fill(r, box, Face);
    RaisedBevel(r, box);
    if (enabled) {
        Triangle(r, box, up, Text);
    } else {
        Triangle(r, {box.x + 1, box.y + 1, box.w, box.h}, up, Highlight);
        Triangle(r, box, up, Shadow);
    }
}

// Places the parts with LayoutScrollBar, the layout that is also meant for hit tests, so a changed
// position belongs there and not here. When all lines fit, the arrows look disabled and the thumb
// is left out even if the control is enabled.
void ScrollBar(SDL_Renderer* r, const SDL_Rect& bar, const ScrollState& state, bool enabled) {
    const bool active = enabled && state.Needed();
    const ScrollBarLayout layout = LayoutScrollBar({bar.x, bar.y, bar.w, bar.h}, state);
    Dither(r, ToSdl(layout.track));
    ArrowButton(r, ToSdl(layout.upArrow), true, active);
    ArrowButton(r, ToSdl(layout.downArrow), false, active);
    if (active && layout.thumb.h > 0) {
        Fill(r, ToSdl(layout.thumb), Face);
        RaisedBevel(r, ToSdl(layout.thumb));
    }
}

// --- Controls ---------------------------------------------------------------------

void DrawGroupBox(SDL_Renderer* r, const Window* w) {
    const int textHeight = UiFont ? TTF_FontHeight(UiFont) : 12;
    const SDL_Rect rect = ToSdl(w->rect);
    // The frame starts halfway down the title so that its top line runs through the middle of the
    // text. With 14-pixel text it starts 7 lower and is 7 shorter, which keeps the bottom at the
    // control's own edge.
    const int top = rect.y + textHeight / 2;
    const SDL_Rect frame{rect.x, top, rect.w, rect.h - (top - rect.y)};
    // Etched: a shadow line with a highlight line just inside and below it.
    Ring(r, {frame.x, frame.y, frame.w - 1, frame.h - 1}, Shadow, Shadow);
    // In a frame 100 wide the shadow ring covers columns 0 to 98 and this one 1 to 99, so the pair
    // stays within the frame.
    Ring(r, {frame.x + 1, frame.y + 1, frame.w - 1, frame.h - 1}, Highlight, Highlight);
    Ring(r, {frame.x + 1, frame.y + 1, frame.w - 3, frame.h - 3}, Highlight, Shadow);
    if (!w->text.empty() && UiFont != nullptr) {
        int tw = 0, th = 0;
        TTF_SizeUTF8(UiFont, w->text.c_str(), &tw, &th);
        const SDL_Rect label{rect.x + 8, rect.y, tw + 4, textHeight};
        // Blanks the frame line behind the title with two pixels to spare on either side, so it
        // has to come after the rings and before the text.
        Fill(r, label, Face);
        DrawLabel(r, UiFont, w->text, w->enabled, Text, {label.x + 2, label.y, tw, th},
                  Align::Left);
    }
}

void DrawButton(SDL_Renderer* r, const Window* w, bool focused) {
    SDL_Rect rect = ToSdl(w->rect);
    const bool isDefault = w->kind == ControlKind::DefaultPushButton;
    // A ticked push-like check box counts as down without being held; `pressed` is tested first
    // below, so holding it shows the flat pressed look instead of the dither.
    const bool down = w->pressed || (w->kind == ControlKind::PushLikeCheckBox && w->checked);
    Fill(r, rect, Face);
    // The black outline takes one pixel from the button, and the bevel, text and focus dots all
    // move in with it.
    if (isDefault || focused) {
        Ring(r, rect, DarkShadow, DarkShadow);
        rect = Inset(rect, 1);
    }
    if (w->pressed) {
        Ring(r, rect, Shadow, Shadow);
    } else if (down) {
        Ring(r, rect, DarkShadow, Highlight);
        Ring(r, Inset(rect, 1), Shadow, Light);
        Dither(r, Inset(rect, 2));
    } else {
        RaisedBevel(r, rect);
    }
    SDL_Rect textBox = Inset(rect, 3);
    if (down) {
        // The caption moves one pixel down and right with the button face; the focus dots below
        // stay where they are.
        textBox.x += 1;
        textBox.y += 1;
    }
    TTF_Font* font = isDefault && UiBoldFont ? UiBoldFont : UiFont;
    DrawLabel(r, font, w->text, w->enabled, Text, textBox, Align::Centre);
    if (focused) {
        FocusRect(r, Inset(rect, 3), Text);
    }
}

void DrawStaticBitmap(SDL_Renderer* r, const Window* w) {
    const SDL_Rect rect = ToSdl(w->rect);
    // The edge thickness in pixels. If both style bits are set, the sunken edge wins.
    const int edge = (w->style & StyleSunkenEdge) ? 2 : ((w->style & StyleStaticEdge) ? 1 : 0);
    const SDL_Rect inner = Inset(rect, edge);
    const Picture& picture = w->bitmap;
    if (!picture.pixels.empty()) {
        // The surface borrows the picture's pixels and does not copy them. The const_cast is there
        // because SDL takes a non-const pointer; the surface is just read from. The format matches
        // the 0xAARRGGBB values, and each row takes width * 4 bytes.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(picture.pixels.data()), picture.width, picture.height, 32,
            picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Texture* texture = surface ? SDL_CreateTextureFromSurface(r, surface) : nullptr;
        if (texture != nullptr) {
            // The picture keeps its own size, centred and cut to the space inside the edge.
            const SDL_Rect dest{inner.x + (inner.w - picture.width) / 2,
                                inner.y + (inner.h - picture.height) / 2, picture.width,
                                picture.height};
            SDL_Rect clipped{};
            if (SDL_IntersectRect(&dest, &inner, &clipped) == SDL_TRUE) {
                // A picture 48 wide in a space of 32 starts 8 pixels left of it, so columns 8 to
                // 39 are shown.
                const SDL_Rect source{clipped.x - dest.x, clipped.y - dest.y, clipped.w, clipped.h};
                SDL_RenderCopy(r, texture, &source, &clipped);
            }
            SDL_DestroyTexture(texture);
        }
        // SDL_FreeSurface accepts null, so this line also serves when the surface could not be
        // created. The picture's pixels stay with the window.
        SDL_FreeSurface(surface);
    }
    if (edge == 2) {
        SunkenBevel(r, rect);
    } else if (edge == 1) {
        Ring(r, rect, Shadow, Highlight);
    }
}

void DrawRows(SDL_Renderer* r, const std::vector<std::string>& rows, const ScrollState& scroll,
              int selected, const SDL_Rect& area, bool enabled) {
    SDL_Rect clip = area;
    // Cuts the last row where it fits only in part: an area 40 high has rows at 0, 14 and 28, and
    // the third shows 12 of its 14 pixels.
    SDL_RenderSetClipRect(r, &clip);
    // `scroll.top` indexes `rows` directly and so must not be negative; a value past the end just
    // draws nothing.
    for (int i = scroll.top, y = area.y; i < static_cast<int>(rows.size()) && y < area.y + area.h;
         ++i, y += ListItemHeight) {
        const SDL_Rect line{area.x, y, area.w, ListItemHeight};
        const bool chosen = i == selected;
        if (chosen) {
            Fill(r, line, SelectionBack);
        }
        DrawLabel(r, UiFont, rows[static_cast<size_t>(i)], enabled, chosen ? SelectionText : Text,
                  {line.x + 2, line.y, line.w - 4, line.h}, Align::Left);
    }
    // The clip belongs to the renderer and would cut off whatever is drawn next. Null removes
    // clipping entirely; it does not bring back an earlier clip.
    SDL_RenderSetClipRect(r, nullptr);
}

void DrawComboBox(SDL_Renderer* r, const Window* w, bool focused) {
    const SDL_Rect box = ToSdl(ComboBoxRect(w));
    Fill(r, Inset(box, 2), w->enabled ? FieldBack : Face);
    SunkenBevel(r, box);
    const SDL_Rect inner = Inset(box, 2);
    // The arrow button fills the right end inside the bevel. A box of 100 by 21 leaves 96 by 17
    // inside: 16 columns for the button, and a text field of 78 by 15 after its one-pixel margin.
    const SDL_Rect button{inner.x + inner.w - ScrollBarWidth, inner.y, ScrollBarWidth, inner.h};
    ArrowButton(r, button, false, w->enabled);
    // -1 means no choice yet, and the field stays blank. Any other value must be a valid index
    // into `entries`.
    if (w->selected >= 0) {
        const SDL_Rect field{inner.x + 1, inner.y + 1, inner.w - ScrollBarWidth - 2, inner.h - 2};
        // While the list is open the closed box gives up its highlight, and the open list shows
        // the chosen row instead.
        if (focused && w->parent->openCombo != w) {
            Fill(r, field, SelectionBack);
            FocusRect(r, field, Highlight);
        }
        const bool lit = focused && w->parent->openCombo != w;
        DrawLabel(r, UiFont, w->entries[static_cast<size_t>(w->selected)], w->enabled,
                  lit ? SelectionText : Text, {field.x + 2, field.y, field.w - 4, field.h},
                  Align::Left);
    }
}

// The open list of `w` in `list` (its own place in the window, or a popup's whole client).
void DrawOpenList(SDL_Renderer* r, const Window* w, const SDL_Rect& list) {
    Fill(r, list, FieldBack);
    Ring(r, list, DarkShadow, DarkShadow);
    SDL_Rect rows = Inset(list, 1);
    if (w->scroll.Needed()) {
        // Narrow the rows first: the bar is placed at their new right edge. A list 100 wide has 98
        // inside the border, giving 82 for the rows and 16 for the bar.
        rows.w -= ScrollBarWidth;
        ScrollBar(r, {rows.x + rows.w, rows.y, ScrollBarWidth, rows.h}, w->scroll, true);
    }
    // The highlight follows the pointer while it is over an entry.
    DrawRows(r, w->entries, w->scroll, w->hot >= 0 ? w->hot : w->selected, rows, true);
}

void DrawListBox(SDL_Renderer* r, const Window* w, bool focused) {
    const SDL_Rect rect = ToSdl(w->rect);
    const SDL_Rect inner = ToSdl(ListInnerRect(w));
    Fill(r, inner, FieldBack);
    if (w->style & StyleSunkenEdge) {
        SunkenBevel(r, rect);
    } else if (w->style & StyleStaticEdge) {
        Ring(r, rect, Shadow, Highlight);
    }
    const SDL_Rect bar = ToSdl(ListScrollBarRect(w));
    // A zero width means there is no bar; subtracting it below then leaves the rows the full inner
    // width.
    if (bar.w > 0) {
        ScrollBar(r, bar, w->scroll, w->enabled);
    }
    // No selection: lines are drawn plainly; the focus (the arrows scroll) is a ring inside.
    DrawRows(r, w->entries, w->scroll, -1, {inner.x, inner.y, inner.w - bar.w, inner.h},
             w->enabled);
    if (focused) {
        FocusRect(r, {inner.x, inner.y, inner.w - bar.w, inner.h}, Text);
    }
}

// One line per '\n' of the text, from the top.
void DrawLabelControl(SDL_Renderer* r, const Window* w) {
    const SDL_Rect rect = ToSdl(w->rect);
    // Text without a line break is centred vertically in the whole rectangle, while text with
    // breaks starts at its top.
    if (w->text.find('\n') == std::string::npos) {
        DrawLabel(r, UiFont, w->text, w->enabled, Text, rect, Align::Left);
        return;
    }
    const int lineHeight = TextLineHeight();
    size_t start = 0;
    for (int y = rect.y; start <= w->text.size() && y < rect.y + rect.h; y += lineHeight) {
        // The last line has no '\n', so find returns npos and min turns that into the text's
        // length. For "ab\ncd" the pieces are 0 to 2 and 3 to 5; start then becomes 6, past the
        // length of 5, and the loop ends. An empty line draws nothing but still takes up its
        // height.
        const size_t end = std::min(w->text.find('\n', start), w->text.size());
        DrawLabel(r, UiFont, w->text.substr(start, end - start), w->enabled, Text,
                  {rect.x, y, rect.w, lineHeight}, Align::Left);
        start = end + 1;
    }
}

} // namespace

// Loads the fonts on first use and returns at once after that. Success depends on UiFont alone;
// while it is missing, each call tries again.
bool EnsureFonts() {
    if (UiFont != nullptr) {
        return true;
    }
    // SDL_ttf is started only if nothing else in the process has done so already.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        std::fprintf(stderr, "windowing: cannot start SDL_ttf: %s\n", TTF_GetError());
        return false;
    }
    UiFont = OpenEmbeddedFont("UiFont");
    UiBoldFont = OpenEmbeddedFont("UiFontBold");
    return UiFont != nullptr;
}

// Gives 0 for empty text and also when the font cannot be loaded. It loads the fonts itself, so
// layout code can measure before anything has been painted.
int TextWidth(const std::string& text) {
    int width = 0;
    if (EnsureFonts() && !text.empty()) {
        TTF_SizeUTF8(UiFont, text.c_str(), &width, nullptr);
    }
    return width;
}

// DrawLabelControl advances by this same value, so a size computed from it matches what is drawn.
int TextLineHeight() {
    return EnsureFonts() ? TTF_FontLineSkip(UiFont) : FontPixels + 2;
}

// --- The window -----------------------------------------------------------------------

void DrawTopLevel(Window* top, SDL_Renderer* r) {
    // The result is ignored on purpose: without a font DrawText returns early, and frames, buttons
    // and bars are still drawn.
    EnsureFonts();
    // Fills, lines and points now replace what is beneath them instead of blending with it.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    // A list popup has no content of its own: its client area shows the open list of its owner,
    // with the state read from the owner's control. If that list has closed, nothing is drawn.
    if (const Window* owner = top->listOwner) {
        if (owner->openCombo != nullptr) {
            DrawOpenList(r, owner->openCombo, {0, 0, top->clientWidth, top->clientHeight});
        }
        return;
    }
    const SDL_Rect client{0, 0, top->clientWidth, top->clientHeight};
    const bool black = top->windowClass != nullptr && top->windowClass->background == Brush::Black;
    Fill(r, client, black ? DarkShadow : Face);
    // Controls are drawn in creation order, so a later one covers an earlier one where they
    // overlap.
    for (const Window* control : top->controls) {
        if (!control->visible) {
            continue;
        }
        const bool focused = control == top->focus;
        switch (control->kind) {
        case ControlKind::GroupBox:
            DrawGroupBox(r, control);
            break;
        case ControlKind::Label:
            DrawLabelControl(r, control);
            break;
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton:
        case ControlKind::PushLikeCheckBox:
            DrawButton(r, control, focused);
            break;
        case ControlKind::DropDownList:
            DrawComboBox(r, control, focused);
            break;
        case ControlKind::StaticBitmap:
            DrawStaticBitmap(r, control);
            break;
        case ControlKind::ListBox:
            DrawListBox(r, control, focused);
            break;
        }
    }
    // The open list comes last so that it lies over the controls below it. When a popup shows the
    // list, it is drawn there and not here.
    if (top->openCombo != nullptr && top->openCombo->visible && top->listPopup == nullptr) {
        DrawOpenList(r, top->openCombo, ToSdl(ComboListRect(top->openCombo)));
    }
}

void PaintNow(Window* top) {
    SDL_Renderer* renderer = WindowRenderer(top);
    if (renderer == nullptr) {
        return;
    }
    // Our layout is in window points; on a high-density screen the drawable
    // has more pixels than that.
    int points = 0, pixels = 0, unused = 0;
    SDL_GetWindowSize(top->native->window, &points, &unused);
    SDL_GetRendererOutputSize(renderer, &pixels, &unused);
    if (points > 0 && pixels > points) {
        // A window 800 points wide with 1600 pixels gets a scale of 2. The factor comes from the
        // width and is applied to both axes, so the drawing code can keep working in points.
        const float scale = float(pixels) / float(points);
        SDL_RenderSetScale(renderer, scale, scale);
    }
    DrawTopLevel(top, renderer);
    SDL_RenderPresent(renderer);
    if (top->listPopup != nullptr) {
        // The popup is repainted along with its owner, since its picture depends on the owner's
        // scroll position and highlight. Clearing the flag first marks it as up to date; the flag
        // of `top` itself is left to the caller.
        top->listPopup->invalid = false;
        PaintNow(top->listPopup);
    }
}

} // namespace platform::detail
