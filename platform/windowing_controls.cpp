// The controls: their data (check state, drop-down entries, list lines), their
// geometry, and what they do with the mouse and the keyboard on behalf of
// DefaultWindowProcedure.
//
// Sections: geometry · scroll bars · button state · drop-down list · list box ·
// mouse · keyboard.
#include <algorithm>
#include <cstring>

#include "platform/windowing.h"
#include "platform/windowing_internal.h"

namespace platform {

namespace {

using detail::Area;
using detail::Inside;

// Reads w without a null check, so callers test the pointer first, as HandleKey does with the
// focus.
bool IsButton(const Window* w) {
    return w->kind == ControlKind::PushButton || w->kind == ControlKind::DefaultPushButton ||
           w->kind == ControlKind::PushLikeCheckBox;
}

// Gate for the public functions below. The order of the tests matters: w is dereferenced after
// IsAlive has accepted it. The parent test lets callers such as ComboIsOpen follow combo->parent
// without another check.
bool Is(WindowHandle w, ControlKind kind) {
    return detail::IsAlive(w) && w->parent != nullptr && w->kind == kind;
}

// Edge thickness on each side; the sunken edge wins when both style bits are set.
int EdgeOf(const Window* w) {
    if ((w->style & StyleSunkenEdge) != 0) {
        return 2;
    }
    return (w->style & StyleStaticEdge) != 0 ? 1 : 0;
}

// Truncates to fit and always ends the text with a zero byte on success. The result is the number
// of characters copied, not the full length: "Hello" into a buffer of size 4 gives "Hel" and
// returns 3. A null buffer or a size below 1 gives -1.
int CopyText(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    const int length = std::min(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

// The repaint flag is kept on the parent, so changing one control marks the whole parent window. A
// window without a parent is left alone.
void Invalidate(Window* control) {
    if (control->parent != nullptr) {
        control->parent->invalid = true;
    }
}

} // namespace

// --- Geometry -------------------------------------------------------------------

namespace detail {

// The rect of a combo also covers the room for its dropped list, so the box is just the top
// ComboBoxHeight of it, or less if the rect is shorter.
Area ComboBoxRect(const Window* combo) {
    return {combo->rect.x, combo->rect.y, combo->rect.w, std::min(combo->rect.h, ComboBoxHeight)};
}

// Rows the dropped list shows: as many as there are entries, limited by the height left under the
// box after two border lines. With room for 5, 12 entries give 5 rows and 3 entries give 3. Both
// limits are at least 1, which keeps the clamp range valid and gives an empty list one blank row.
int ComboListRows(const Window* combo) {
    const int room = std::max(1, (combo->rect.h - ComboBoxHeight - 2) / ListItemHeight);
    return std::clamp(static_cast<int>(combo->entries.size()), 1, room);
}

// Hangs directly under the box. The extra 2 is one border line above and one below the rows;
// ComboListScrollBar and EntryAt inset by 1 to match.
Area ComboListRect(const Window* combo) {
    return {combo->rect.x, combo->rect.y + ComboBoxHeight, combo->rect.w,
            ComboListRows(combo) * ListItemHeight + 2};
}

Area ListInnerRect(const Window* list) {
    const int edge = EdgeOf(list);
    return {list->rect.x + edge, list->rect.y + edge, std::max(0, list->rect.w - 2 * edge),
            std::max(0, list->rect.h - 2 * edge)};
}

// StyleScrollBarAlways has an effect only together with StyleVerticalScroll. A hidden bar is
// returned with zero width at the right inner edge.
Area ListScrollBarRect(const Window* list) {
    const Area inner = ListInnerRect(list);
    const bool shown = (list->style & StyleVerticalScroll) != 0 &&
                       ((list->style & StyleScrollBarAlways) != 0 || list->scroll.Needed());
    if (!shown) {
        return {inner.x + inner.w, inner.y, 0, inner.h};
    }
    return {inner.x + inner.w - ScrollBarWidth, inner.y, ScrollBarWidth, inner.h};
}

// Must run after the entries change, because scroll.count is a copy of their number. A partly
// visible last line is not counted, and at least one line is, so paging always moves.
void UpdateListScroll(Window* list) {
    const Area inner = ListInnerRect(list);
    list->scroll.count = static_cast<int>(list->entries.size());
    list->scroll.visible = std::max(1, inner.h / ListItemHeight);
    list->scroll.Clamp();
}

// --- Scroll bars ----------------------------------------------------------------------

ScrollBarLayout LayoutScrollBar(const Area& bar, const ScrollState& state) {
    ScrollBarLayout layout{};
    layout.bar = bar;
    // The arrows are square until the bar gets too short; then they share its height and the track
    // shrinks to nothing.
    const int arrow = std::min(bar.w, bar.h / 2);
    layout.upArrow = {bar.x, bar.y, bar.w, arrow};
    layout.downArrow = {bar.x, bar.y + bar.h - arrow, bar.w, arrow};
    layout.track = {bar.x, bar.y + arrow, bar.w, std::max(0, bar.h - 2 * arrow)};
    // Needed() guards the division by state.count. When this is skipped the thumb keeps its zero
    // height from the initializer, which HitScrollBar takes as "no thumb".
    if (state.Needed() && layout.track.h >= MinThumbHeight) {
        // Worked example: a bar 16 wide and 100 high has 16-high arrows and a track of 68. With 5
        // of 20 lines visible the thumb is 68 * 5 / 20 = 17 high, if MinThumbHeight allows it, and
        // can travel 51. With top 5 and a MaxTop() of 15 it sits 51 * 5 / 15 = 17 below the start
        // of the track.
        const int size = std::max(MinThumbHeight, layout.track.h * state.visible / state.count);
        const int travel = layout.track.h - size;
        const int offset = state.MaxTop() > 0 ? travel * state.top / state.MaxTop() : 0;
        layout.thumb = {bar.x, layout.track.y + offset, bar.w, size};
    }
    return layout;
}

} // namespace detail

namespace {

enum class ScrollHit { None, LineUp, LineDown, PageUp, PageDown, Thumb };

// Turns a point into a scroll action without changing the state; Apply does the change. A bar with
// nothing to scroll reports None, even when it is shown.
ScrollHit HitScrollBar(const detail::ScrollBarLayout& layout, const detail::ScrollState& state,
                       int x, int y) {
    if (!Inside(layout.bar, x, y) || !state.Needed()) {
        return ScrollHit::None;
    }
    if (Inside(layout.upArrow, x, y)) {
        return ScrollHit::LineUp;
    }
    if (Inside(layout.downArrow, x, y)) {
        return ScrollHit::LineDown;
    }
    if (layout.thumb.h > 0 && Inside(layout.thumb, x, y)) {
        return ScrollHit::Thumb;
    }
    if (layout.thumb.h > 0 && y < layout.thumb.y) {
        return ScrollHit::PageUp;
    }
    return ScrollHit::PageDown;
}

// Steps may overshoot either end, since the final Clamp brings top back into range. Thumb and None
// move nothing here; dragging goes through DragThumb.
void Apply(ScrollHit hit, detail::ScrollState& state) {
    switch (hit) {
    case ScrollHit::LineUp:
        state.top -= 1;
        break;
    case ScrollHit::LineDown:
        state.top += 1;
        break;
    case ScrollHit::PageUp:
        state.top -= state.visible;
        break;
    case ScrollHit::PageDown:
        state.top += state.visible;
        break;
    default:
        break;
    }
    state.Clamp();
}

// The inverse of the thumb placement in LayoutScrollBar. It needs thumbGrab, the distance from the
// thumb's top to the pointer at mouse down, so the thumb does not jump under the pointer.
void DragThumb(Window* control, const detail::ScrollBarLayout& layout, int y) {
    detail::ScrollState& state = control->scroll;
    const int travel = layout.track.h - layout.thumb.h;
    // Without travel there is no position to derive, and the division below would be by zero.
    if (travel <= 0) {
        return;
    }
    const int offset = std::clamp(y - control->thumbGrab - layout.track.y, 0, travel);
    // Adding half the travel rounds to the nearest line instead of down. With a travel of 51 and a
    // MaxTop() of 15, offset 17 gives (255 + 25) / 51 = 5.
    state.top = (offset * state.MaxTop() + travel / 2) / travel;
    state.Clamp();
}

Area ComboListScrollBar(const Window* combo) {
    const Area list = detail::ComboListRect(combo);
    return {list.x + list.w - 1 - detail::ScrollBarWidth, list.y + 1, detail::ScrollBarWidth,
            list.h - 2};
}

// Refreshes the counts from the entries, then moves top just far enough to bring the selection
// into view. With 5 visible rows and top 0, selecting entry 7 sets top to 3. A selection of -1
// leaves top alone apart from the clamp.
void SyncComboScroll(Window* combo) {
    detail::ScrollState& s = combo->scroll;
    s.count = static_cast<int>(combo->entries.size());
    s.visible = detail::ComboListRows(combo);
    if (combo->selected >= 0) {
        if (combo->selected < s.top) {
            s.top = combo->selected;
        } else if (combo->selected >= s.top + s.visible) {
            s.top = combo->selected - s.visible + 1;
        }
    }
    s.Clamp();
}

// Moves the selection and tells the parent when it changed.
void ChooseEntry(Window* combo, int index) {
    const int count = static_cast<int>(combo->entries.size());
    if (count == 0) {
        return;
    }
    // The key handlers pass indexes beyond both ends and rely on this: Up on entry 0 asks for -1
    // and stays at 0.
    index = std::clamp(index, 0, count - 1);
    combo->hot = -1; // the keyboard took over from the pointer
    Invalidate(combo);
    // Choosing the current entry again repaints but sends no notification.
    if (index == combo->selected) {
        return;
    }
    combo->selected = index;
    SyncComboScroll(combo);
    // Comes last so that the parent already sees the new selection and scroll position when it is
    // told.
    detail::NotifyParent(combo, NotifySelectionChanged);
}

// Shared by the mouse and the keyboard. The check state flips before the parent is notified, so a
// handler that calls IsChecked reads the new value.
void Click(Window* button) {
    if (button->kind == ControlKind::PushLikeCheckBox) {
        button->checked = !button->checked;
    }
    Invalidate(button);
    detail::NotifyParent(button, NotifyClicked);
}

} // namespace

// --- Button state ---------------------------------------------------------------------

bool IsChecked(WindowHandle button) {
    return Is(button, ControlKind::PushLikeCheckBox) && button->checked;
}

// Repaints but does not notify the parent, unlike a click.
void SetChecked(WindowHandle button, bool checked) {
    if (Is(button, ControlKind::PushLikeCheckBox)) {
        button->checked = checked;
        Invalidate(button);
    }
}

// --- Drop-down list ---------------------------------------------------------------------

int ComboAddText(WindowHandle combo, const char* text) {
    if (!Is(combo, ControlKind::DropDownList) || text == nullptr) {
        return -1;
    }
    auto& entries = combo->entries;
    auto place = entries.end();
    if ((combo->style & StyleSorted) != 0) {
        // upper_bound places a new text after entries that compare equal, so equal texts keep the
        // order in which they were added. This relies on the list being sorted already.
        place = std::upper_bound(entries.begin(), entries.end(), text,
                                 [](const char* value, const std::string& entry) {
                                     return detail::CompareNoCase(value, entry.c_str()) < 0;
                                 });
    }
    // Taken before the insert, which invalidates the iterator.
    const int index = static_cast<int>(place - entries.begin());
    entries.insert(place, text);
    // Keeps the same entry selected when the new one lands at or before it: with entry 1 selected,
    // an insert at 1 makes the selection 2. No selection is -1 and never reaches index, so it
    // stays.
    if (combo->selected >= index) {
        ++combo->selected;
    }
    SyncComboScroll(combo);
    Invalidate(combo);
    return index;
}

int ComboCount(WindowHandle combo) {
    return Is(combo, ControlKind::DropDownList) ? static_cast<int>(combo->entries.size()) : 0;
}

// Index -1 clears the selection. The parent is not notified; that happens in ChooseEntry, for
// choices made by the user.
bool ComboSelectIndex(WindowHandle combo, int index) {
    if (!Is(combo, ControlKind::DropDownList)) {
        return false;
    }
    if (index < -1 || index >= static_cast<int>(combo->entries.size())) {
        return false;
    }
    combo->selected = index;
    SyncComboScroll(combo);
    Invalidate(combo);
    return true;
}

int ComboSelectedIndex(WindowHandle combo) {
    return Is(combo, ControlKind::DropDownList) ? combo->selected : -1;
}

// Searches from the entry after startIndex, wraps round and tests startIndex itself last: with 3
// entries and a start of 1 the order is 2, 0, 1. A start outside the list counts as -1, so the
// search begins at entry 0. A match is also selected.
int ComboSelectPrefix(WindowHandle combo, int startIndex, const char* prefix) {
    if (!Is(combo, ControlKind::DropDownList) || prefix == nullptr) {
        return -1;
    }
    const int count = static_cast<int>(combo->entries.size());
    if (startIndex < -1 || startIndex >= count) {
        startIndex = -1;
    }
    const size_t length = std::strlen(prefix);
    for (int step = 1; step <= count; ++step) {
        const int index = (startIndex + step) % count;
        if (detail::CompareNoCase(combo->entries[static_cast<size_t>(index)].c_str(), prefix,
                                  static_cast<long>(length)) == 0) {
            ComboSelectIndex(combo, index);
            return index;
        }
    }
    return -1;
}

int ComboText(WindowHandle combo, int index, char* buffer, int size) {
    if (!Is(combo, ControlKind::DropDownList) || index < 0 ||
        index >= static_cast<int>(combo->entries.size())) {
        return -1;
    }
    return CopyText(combo->entries[static_cast<size_t>(index)], buffer, size);
}

bool ComboIsOpen(WindowHandle combo) {
    return Is(combo, ControlKind::DropDownList) && combo->parent->openCombo == combo;
}

// --- List box ---------------------------------------------------------------------------

int ListAddText(WindowHandle list, const char* text) {
    if (!Is(list, ControlKind::ListBox)) {
        return -1;
    }
    // A log reader at the end keeps seeing the newest line; one who scrolled
    // back stays where they are.
    const bool atEnd = list->scroll.top >= list->scroll.MaxTop();
    // A null text becomes an empty line here, whereas ComboAddText refuses it.
    list->entries.emplace_back(text ? text : "");
    // Raises the scroll range for the new line, which is why atEnd had to be worked out before the
    // line was added.
    detail::UpdateListScroll(list);
    if (atEnd) {
        list->scroll.top = list->scroll.MaxTop();
    }
    Invalidate(list);
    return static_cast<int>(list->entries.size()) - 1;
}

int ListCount(WindowHandle list) {
    return Is(list, ControlKind::ListBox) ? static_cast<int>(list->entries.size()) : 0;
}

int ListText(WindowHandle list, int index, char* buffer, int size) {
    if (!Is(list, ControlKind::ListBox) || index < 0 ||
        index >= static_cast<int>(list->entries.size())) {
        return -1;
    }
    return CopyText(list->entries[static_cast<size_t>(index)], buffer, size);
}

int ListTopIndex(WindowHandle list) {
    return Is(list, ControlKind::ListBox) ? list->scroll.top : 0;
}

int ListVisibleLines(WindowHandle list) {
    return Is(list, ControlKind::ListBox) ? list->scroll.visible : 0;
}

bool ListScrollBarEnabled(WindowHandle list) {
    return Is(list, ControlKind::ListBox) && list->enabled && list->scroll.Needed();
}

// Accepts any index; the clamp turns one out of range into the nearest valid top line.
void ListScrollTo(WindowHandle list, int topIndex) {
    if (Is(list, ControlKind::ListBox)) {
        list->scroll.top = topIndex;
        list->scroll.Clamp();
        Invalidate(list);
    }
}

// --- Mouse ------------------------------------------------------------------------------

namespace detail {

// At most one list is open per top window, so another one is closed first. The scroll state is
// synced before the popup is shown, which brings the selected entry into view.
void OpenCombo(Window* combo) {
    Window* top = combo->parent;
    if (top->openCombo != nullptr && top->openCombo != combo) {
        CloseCombo(top);
    }
    top->openCombo = combo;
    combo->hot = -1;
    SyncComboScroll(combo);
    top->invalid = true;
    ShowListPopup(top);
}

// Takes the top window, not the combo, and may be called with no list open; DropListPopup is
// called either way.
void CloseCombo(Window* top) {
    if (top->openCombo != nullptr) {
        top->openCombo->hot = -1;
        top->openCombo = nullptr;
        top->invalid = true;
    }
    DropListPopup(top);
}

namespace {

Window* ControlAt(Window* top, int x, int y) {
    // Goes from the last control to the first, so where controls overlap the later one gets the
    // click.
    for (auto it = top->controls.rbegin(); it != top->controls.rend(); ++it) {
        Window* control = *it;
        if (!control->visible) {
            continue;
        }
        switch (control->kind) {
        case ControlKind::GroupBox:
        case ControlKind::Label:
        case ControlKind::StaticBitmap:
            continue; // drawn only; clicks go through to what lies under them
        case ControlKind::DropDownList:
            // Tests the box rather than control->rect, so the space reserved for the dropped list
            // does not catch clicks meant for controls lying there.
            if (Inside(ComboBoxRect(control), x, y)) {
                return control;
            }
            continue;
        default:
            if (Inside(control->rect, x, y)) {
                return control;
            }
        }
    }
    return nullptr;
}

void MouseDownInOpenCombo(Window* top, int x, int y) {
    Window* combo = top->openCombo;
    const Area list = ComboListRect(combo);
    if (Inside(list, x, y)) {
        if (combo->scroll.Needed()) {
            const ScrollBarLayout layout =
                LayoutScrollBar(ComboListScrollBar(combo), combo->scroll);
            const ScrollHit hit = HitScrollBar(layout, combo->scroll, x, y);
            if (hit == ScrollHit::Thumb) {
                combo->thumbDrag = true;
                // Remembered for DragThumb. With the combo as capture, moves go to the drag and
                // the list stays open until a later click or key closes it.
                combo->thumbGrab = y - layout.thumb.y;
                top->capture = combo;
                return;
            }
            if (hit != ScrollHit::None) {
                Apply(hit, combo->scroll);
                top->invalid = true;
                return;
            }
        }
        const int row = (y - list.y - 1) / ListItemHeight;
        // The clamp covers the border lines: in a list of 5 rows the bottom border works out as
        // row 5 and is taken as row 4.
        const int index = combo->scroll.top + std::clamp(row, 0, combo->scroll.visible - 1);
        // Closes before choosing, because ChooseEntry notifies the parent, whose handler should
        // find the list already closed. The local combo pointer is needed since CloseCombo clears
        // top->openCombo.
        CloseCombo(top);
        ChooseEntry(combo, index);
        return;
    }
    // Anywhere else the click only closes the list.
    CloseCombo(top);
}

} // namespace

void HandleMouseDown(Window* top, int x, int y) {
    // An open list takes the whole click, so a click on a button beside it closes the list and
    // does not press the button.
    if (top->openCombo != nullptr) {
        MouseDownInOpenCombo(top, x, y);
        return;
    }
    Window* control = ControlAt(top, x, y);
    // A disabled control still swallows the click; nothing beneath it is tried.
    if (control == nullptr || !control->enabled) {
        return;
    }
    if (Focusable(control)) {
        SetFocus(control);
    }
    top->invalid = true;
    if (IsButton(control)) {
        // Pressing only arms the button. Capture routes the following moves and the release here,
        // and HandleMouseUp decides whether it was a click.
        control->pressed = true;
        top->capture = control;
    } else if (control->kind == ControlKind::DropDownList) {
        OpenCombo(control);
    } else if (control->kind == ControlKind::ListBox) {
        const ScrollBarLayout layout = LayoutScrollBar(ListScrollBarRect(control), control->scroll);
        const ScrollHit hit = HitScrollBar(layout, control->scroll, x, y);
        if (hit == ScrollHit::Thumb) {
            control->thumbDrag = true;
            control->thumbGrab = y - layout.thumb.y;
            top->capture = control;
        } else {
            Apply(hit, control->scroll);
        }
    }
}

// The entry of the open list under (x, y), or -1 (outside it, or on its scroll bar).
static int EntryAt(Window* combo, int x, int y) {
    const Area list = ComboListRect(combo);
    Area rows{list.x + 1, list.y + 1, list.w - 2, list.h - 2};
    // Leaves out the scroll bar, so the rows end exactly where ComboListScrollBar begins.
    if (combo->scroll.Needed()) {
        rows.w -= ScrollBarWidth;
    }
    if (!Inside(rows, x, y)) {
        return -1;
    }
    const int index = combo->scroll.top + (y - rows.y) / ListItemHeight;
    return index < static_cast<int>(combo->entries.size()) ? index : -1;
}

// Without capture a move only updates the highlighted entry of an open list; with capture it goes
// to the control that was pressed, wherever the pointer is.
void HandleMouseMove(Window* top, int x, int y) {
    Window* control = top->capture;
    if (control == nullptr) {
        if (Window* combo = top->openCombo; combo != nullptr) {
            const int hot = EntryAt(combo, x, y);
            if (hot != combo->hot) {
                combo->hot = hot;
                top->invalid = true;
            }
        }
        return;
    }
    if (IsButton(control)) {
        // The button pops up when the pointer leaves it and goes down again on return, so
        // releasing outside cancels the click.
        const bool inside = Inside(control->rect, x, y);
        if (inside != control->pressed) {
            control->pressed = inside;
            top->invalid = true;
        }
    } else if (control->thumbDrag) {
        const Area bar = control->kind == ControlKind::ListBox ? ListScrollBarRect(control)
                                                               : ComboListScrollBar(control);
        DragThumb(control, LayoutScrollBar(bar, control->scroll), y);
        top->invalid = true;
    }
}

void HandleMouseUp(Window* top, int x, int y) {
    Window* control = top->capture;
    if (control == nullptr) {
        return;
    }
    // Capture, drag and pressed state are all cleared before Click runs, so a nested message loop
    // started by the handler does not find a press still in progress.
    top->capture = nullptr;
    control->thumbDrag = false;
    top->invalid = true;
    if (IsButton(control)) {
        const bool click = control->pressed && Inside(control->rect, x, y);
        control->pressed = false;
        // Checks enabled again, since the control may have been disabled between press and
        // release.
        if (click && control->enabled) {
            Click(control); // may run a modal loop or end the window; touch nothing after
        }
    }
}

// Positive steps scroll towards the first line. An open list takes the wheel wherever the pointer
// is; otherwise the list box under the pointer does, and failing that the focused list box.
void HandleWheel(Window* top, int steps, int x, int y) {
    Window* target = nullptr;
    if (top->openCombo != nullptr) {
        target = top->openCombo;
    } else {
        for (Window* control : top->controls) {
            if (control->kind == ControlKind::ListBox && control->visible &&
                Inside(control->rect, x, y)) {
                // The loop runs on after a match, so the last of several overlapping lists wins,
                // in line with ControlAt.
                target = control;
            }
        }
        if (target == nullptr && top->focus != nullptr &&
            top->focus->kind == ControlKind::ListBox) {
            target = top->focus;
        }
    }
    if (target == nullptr || !target->enabled) {
        return;
    }
    target->scroll.top -= steps * WheelLines;
    target->scroll.Clamp();
    top->invalid = true;
}

// --- Keyboard ---------------------------------------------------------------------------

namespace {

void MoveFocus(Window* top, bool backwards) {
    auto& controls = top->controls;
    const int count = static_cast<int>(controls.size());
    if (count == 0) {
        return;
    }
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (controls[static_cast<size_t>(i)] == top->focus) {
            at = i;
        }
    }
    // Tries each control once, starting next to the focus and ending on the focused control
    // itself. With no focus it starts at the first control, or at the last when going backwards.
    for (int step = 1; step <= count; ++step) {
        int index = 0;
        if (at < 0) {
            index = backwards ? count - step : step - 1;
        } else {
            // Adding count keeps the index positive when stepping back: from 0 of 4 controls, -1 %
            // 4 is -1, and (-1 + 4) % 4 gives 3.
            index = ((at + (backwards ? -step : step)) % count + count) % count;
        }
        if (Focusable(controls[static_cast<size_t>(index)])) {
            SetFocus(controls[static_cast<size_t>(index)]);
            return;
        }
    }
}

Window* DefaultButton(Window* top) {
    for (Window* control : top->controls) {
        if (control->kind == ControlKind::DefaultPushButton && control->visible &&
            control->enabled) {
            return control;
        }
    }
    return nullptr;
}

// Returns true when the key was used up, which stops HandleKey from passing it on. Movement keys
// change the selection and notify the parent at once, whether the list is open or closed.
bool ComboKey(Window* combo, int key, int modifiers) {
    Window* top = combo->parent;
    const bool open = top->openCombo == combo;
    switch (key) {
    case KeyUp:
    case KeyLeft:
        // With Alt held, Up leaves the switch to reach the open/close toggle below instead of
        // moving the selection.
        if (key == KeyUp && (modifiers & ModAlt) != 0) {
            break;
        }
        // With nothing selected, Up and Left pick the first entry.
        ChooseEntry(combo, combo->selected < 0 ? 0 : combo->selected - 1);
        return true;
    case KeyDown:
    case KeyRight:
        if (key == KeyDown && (modifiers & ModAlt) != 0) {
            break;
        }
        ChooseEntry(combo, combo->selected + 1);
        return true;
    case KeyHome:
        ChooseEntry(combo, 0);
        return true;
    case KeyEnd:
        ChooseEntry(combo, static_cast<int>(combo->entries.size()) - 1);
        return true;
    case KeyPageUp:
        ChooseEntry(combo, combo->selected - ComboListRows(combo));
        return true;
    case KeyPageDown:
        ChooseEntry(combo, combo->selected + ComboListRows(combo));
        return true;
    default:
        break;
    }
    if (key == KeyF1 + 3 || ((key == KeyDown || key == KeyUp) && (modifiers & ModAlt) != 0)) {
        if (open) {
            CloseCombo(top);
        } else {
            OpenCombo(combo);
        }
        return true;
    }
    // Both keys just close the list, and the selection made with the arrows stays. Using up Enter
    // here also keeps it from clicking the default button.
    if (open && (key == KeyEnter || key == KeyEscape)) {
        CloseCombo(top);
        return true;
    }
    return false;
}

// Scrolls the view; no line is selected. Other keys return false, so Enter in a list box still
// reaches the default button.
bool ListKey(Window* list, int key) {
    ScrollState& s = list->scroll;
    switch (key) {
    case KeyUp:
        s.top -= 1;
        break;
    case KeyDown:
        s.top += 1;
        break;
    case KeyPageUp:
        s.top -= s.visible;
        break;
    case KeyPageDown:
        s.top += s.visible;
        break;
    case KeyHome:
        s.top = 0;
        break;
    case KeyEnd:
        s.top = s.MaxTop();
        break;
    default:
        return false;
    }
    s.Clamp();
    list->parent->invalid = true;
    return true;
}

} // namespace

void HandleKey(Window* top, int key, int modifiers) {
    // The first key in a window without focus gives focus to a control. Tab is spent by that,
    // while other keys go on to the newly focused control. Enter and Escape do not set a focus.
    if (top->focus == nullptr && key != KeyEnter && key != KeyEscape && key != KeyUnknown) {
        MoveFocus(top, key == KeyTab && (modifiers & ModShift) != 0);
        if (key == KeyTab) {
            return;
        }
    }
    Window* focus = top->focus;
    // An open list belongs to the focused combo; if the focus is elsewhere, the list is closed
    // before the key is handled.
    if (top->openCombo != nullptr && top->openCombo != focus) {
        CloseCombo(top);
    }
    // Handled ahead of the controls, so Tab leaves an open combo and closes its list on the way.
    if (key == KeyTab) {
        CloseCombo(top);
        MoveFocus(top, (modifiers & ModShift) != 0);
        return;
    }
    if (focus != nullptr && focus->kind == ControlKind::DropDownList &&
        ComboKey(focus, key, modifiers)) {
        return;
    }
    if (focus != nullptr && focus->kind == ControlKind::ListBox && ListKey(focus, key)) {
        return;
    }
    if (key == KeySpace && focus != nullptr && IsButton(focus) && focus->enabled) {
        Click(focus);
        return;
    }
    // Reached when the focused control did not use Enter; without a visible and enabled default
    // button nothing happens.
    if (key == KeyEnter) {
        if (Window* button = DefaultButton(top)) {
            Click(button);
        }
    }
}

} // namespace detail

} // namespace platform
