// Windows and window classes: the registry that owns them, their state, the
// screen and the cursor. Backend-neutral: the native side is reached through
// the backend functions of windowing_internal.h. The queue is in
// windowing_queue.cpp.
//
// Sections: registry of windows and classes · window classes and windows ·
// screen and cursor.
#include "platform/windowing.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "platform/windowing_internal.h"

namespace platform {

namespace {

// --- Registry of windows and classes ------------------------------------------

struct Registry {
    // Each record has its own allocation, so the pointers that windows keep to their class stay
    // valid while this vector grows.
    std::vector<std::unique_ptr<detail::WindowClassRecord>> classes;
    // Owns top-level windows, controls and list popups alike, in creation order. Links such as
    // parent, controls and listPopup are plain pointers into it.
    std::vector<std::unique_ptr<Window>> windows;
    // Lets a handle be checked by its address alone, so a handle to a destroyed window can be
    // tested without reading freed memory.
    std::unordered_set<const Window*> alive;
    Window* active = nullptr; // the top-level window that gets input for no known window
    std::function<void()> waitHook;
};

// Built on the first call, so it is ready no matter how early a caller needs it.
Registry& Reg() {
    static Registry registry;
    return registry;
}

bool SameName(const std::string& a, const char* b) {
    return detail::CompareNoCase(a.c_str(), b) == 0;
}

const detail::WindowClassRecord* FindClass(const char* name) {
    for (const auto& record : Reg().classes) {
        if (SameName(record->name, name)) {
            return record.get();
        }
    }
    return nullptr;
}

} // namespace

namespace detail {

// One step is enough: CreateControl refuses a parent that is itself a control. A list popup has no
// parent and so counts as its own top.
Window* TopOf(Window* window) {
    return window->parent != nullptr ? window->parent : window;
}

// A negative n sets no limit. "Ab" against "abc" differs at index 2 (0 against 'c') and gives a
// negative result; with n = 2 the same pair gives 0.
int CompareNoCase(const char* a, const char* b, long n) {
    for (long i = 0; n < 0 || i < n; ++i) {
        // The casts matter: std::tolower is undefined for negative values, which a plain char
        // above 127 may have.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
    return 0;
}

// Hands out the slot itself, so the caller can assign the active window as well as read it.
Window*& ActiveWindow() {
    return Reg().active;
}

std::function<void()>& WaitHook() {
    return Reg().waitHook;
}

// Returns the earliest created match. List popups qualify too, since they have no parent; controls
// never do, because their changes mark the top-level window.
Window* InvalidTopLevel() {
    for (const auto& owned : Reg().windows) {
        Window* window = owned.get();
        if (window->parent == nullptr && window->invalid && window->visible) {
            return window;
        }
    }
    return nullptr;
}

bool IsAlive(WindowHandle window) {
    return window != nullptr && Reg().alive.count(window) != 0;
}

// A control also needs its parent enabled, so disabling a window blocks its controls without
// touching their own flags.
bool EffectivelyEnabled(const Window* window) {
    if (!window->enabled) {
        return false;
    }
    return window->parent == nullptr || window->parent->enabled;
}

// The first three kinds never take the focus, whatever their style; the others need to be visible,
// enabled and marked StyleTabStop.
bool Focusable(const Window* control) {
    switch (control->kind) {
    case ControlKind::GroupBox:
    case ControlKind::Label:
    case ControlKind::StaticBitmap:
        return false;
    default:
        return control->visible && control->enabled && (control->style & StyleTabStop) != 0;
    }
}

// Calls the procedure directly, not through the queue, so the parent has already reacted on return
// and may even have destroyed the control. Notification 1 from id 7 arrives as 0x10007.
void NotifyParent(Window* control, int notification) {
    Window* parent = control->parent;
    if (parent == nullptr || parent->windowClass == nullptr) {
        return;
    }
    parent->windowClass->procedure(parent, MessageId::Command,
                                   CommandParam(notification, control->id),
                                   reinterpret_cast<MessageParam>(control));
}

// MaxTop() must not be negative, because std::clamp requires its lower bound not to exceed the
// upper one.
void ScrollState::Clamp() {
    top = std::clamp(top, 0, MaxTop());
}

} // namespace detail

// --- The list popup ---------------------------------------------------------------

namespace {

constexpr const char* ListPopupClass = "SandglassListPopup";

// The open list's place in its owner's client area (the popup's client origin).
detail::Area OwnersList(const Window* popup) {
    const Window* owner = popup->listOwner;
    return owner != nullptr && owner->openCombo != nullptr ? detail::ComboListRect(owner->openCombo)
                                                           : detail::Area{};
}

// Passes input on to the owner as if it had happened there, shifting mouse points by the list's
// place. With the list at (10, 200), a click at (5, 12) in the popup reaches the owner as (15,
// 212).
MessageResult ListPopupProc(WindowHandle popup, MessageId message, MessageParam first,
                            MessageParam second) {
    Window* owner = popup->listOwner;
    if (!detail::IsAlive(owner)) {
        return 0;
    }
    // Taken before anything is sent, while the popup and the open list are still there.
    const detail::Area list = OwnersList(popup);
    switch (message) {
    case MessageId::MouseButtonDown:
    case MessageId::MouseButtonUp:
    case MessageId::MouseMove:
    case MessageId::MouseWheel:
        // The owner may close the list and so destroy this window: nothing after.
        return SendWindowMessage(owner, message, first,
                                 PackPoint(PointX(second) + list.x, PointY(second) + list.y));
    case MessageId::KeyDown:
        return SendWindowMessage(owner, message, first, second);
    case MessageId::Paint:
        detail::PaintNow(popup);
        return 0;
    // Close ends here as well; the default procedure would destroy the popup on it.
    default:
        return 0;
    }
}

} // namespace

namespace detail {

// Brings the popup in line with the owner's open list: none when no list is open or it fits the
// client area, a repaint when the size is unchanged, otherwise a new popup. In a client area 300
// high, a list at y = 250 with height 80 ends at 330 and needs one.
void ShowListPopup(Window* top) {
    Window* combo = top->openCombo;
    const Area list = combo != nullptr ? ComboListRect(combo) : Area{};
    const bool passesEdge =
        combo != nullptr && (list.x < 0 || list.y < 0 || list.x + list.w > top->clientWidth ||
                             list.y + list.h > top->clientHeight);
    if (!passesEdge) {
        DropListPopup(top);
        return;
    }
    int x = top->clientX, y = top->clientY;
    ClientOrigin(top, &x, &y);
    if (Window* popup = top->listPopup) {
        popup->invalid = true;
        if (popup->clientWidth == list.w && popup->clientHeight == list.h) {
            return;
        }
        DropListPopup(top);
    }
    // From the second popup on this returns false because the name is taken; the result is ignored
    // and the first record serves again.
    RegisterWindowClass({ListPopupClass, ListPopupProc, 0, nullptr, Brush::ButtonFace});
    auto popup = std::make_unique<Window>();
    popup->windowClass = FindClass(ListPopupClass);
    popup->listOwner = top;
    popup->style = StylePopup;
    popup->rect = {x + list.x, y + list.y, list.w, list.h};
    popup->clientX = popup->rect.x;
    popup->clientY = popup->rect.y;
    popup->clientWidth = list.w;
    popup->clientHeight = list.h;
    popup->native = CreateNative(popup.get(), popup->clientX, popup->clientY, false);
    // Nothing has been registered yet, so leaving here simply frees the record.
    if (!popup->native) {
        return; // the list stays drawn inside the window, cut at its edge
    }
    popup->visible = true;
    popup->invalid = true;
    top->listPopup = popup.get();
    Reg().alive.insert(popup.get());
    // Shown directly and not through ShowWindow, which would also raise the popup and make it the
    // active window in place of its owner.
    ShowNative(popup.get(), true);
    // The move comes last because popup is null after it.
    Reg().windows.push_back(std::move(popup));
}

void DropListPopup(Window* top) {
    if (top->listPopup != nullptr) {
        DestroyWindow(top->listPopup);
        top->listPopup = nullptr;
        // The keyboard focus may have gone with the popup; it belongs to its owner.
        if (top->visible && Reg().active == top) {
            RaiseNative(top);
        }
    }
}

} // namespace detail

// --- Window classes and windows ----------------------------------------------------

bool RegisterWindowClass(const WindowClass& windowClass) {
    // The order of the tests matters: the name is checked for null before it is read or looked up.
    if (windowClass.name == nullptr || windowClass.name[0] == '\0' ||
        windowClass.procedure == nullptr || FindClass(windowClass.name) != nullptr) {
        return false;
    }
    auto record = std::make_unique<detail::WindowClassRecord>();
    record->name = windowClass.name;
    record->procedure = windowClass.procedure;
    record->style = windowClass.style;
    // A null name is stored as an empty string, which CreateTopLevelWindow takes to mean no icon.
    record->iconResource = windowClass.iconResource ? windowClass.iconResource : "";
    record->background = windowClass.background;
    Reg().classes.push_back(std::move(record));
    return true;
}

WindowHandle CreateTopLevelWindow(const char* className, const char* caption, uint32_t style, int x,
                                  int y, int width, int height) {
    const detail::WindowClassRecord* windowClass = className ? FindClass(className) : nullptr;
    if (windowClass == nullptr) {
        return nullptr;
    }
    detail::StartVideo();
    auto window = std::make_unique<Window>();
    window->windowClass = windowClass;
    window->text = caption ? caption : "";
    window->style = style;
    window->rect = {x, y, width, height};
    window->clientX = x;
    window->clientY = y;
    window->clientWidth = width;
    window->clientHeight = height;
    // With a caption, an outer size of 406 x 325 at (100, 50) gives a client area of 400 x 300 at
    // (103, 72). The client size never falls below 1 x 1, however small the outer one.
    const bool framed = (style & StyleCaption) != 0;
    if (framed) {
        window->clientX += CaptionFrameWidth;
        window->clientY += CaptionFrameTop;
        window->clientWidth = std::max(1, width - 2 * CaptionFrameWidth);
        window->clientHeight = std::max(1, height - CaptionFrameTop - CaptionFrameBottom);
    }
    window->native = detail::CreateNative(window.get(), window->clientX, window->clientY, framed);
    if (!window->native) {
        return nullptr;
    }
    if (!windowClass->iconResource.empty()) {
        // The icon, then the same at the sizes its resource has beside it ("DemoIcon16").
        std::vector<detail::Picture> icons{detail::LoadPicture(windowClass->iconResource.c_str())};
        for (const char* size : {"16", "48", "64"}) {
            detail::Picture more = detail::LoadPicture((windowClass->iconResource + size).c_str());
            if (!more.pixels.empty()) {
                icons.push_back(std::move(more));
            }
        }
        detail::SetNativeIcon(window.get(), icons);
    }
    Window* handle = window.get();
    // Registration must come before ShowWindow, which ignores handles that are not in the alive
    // set.
    Reg().alive.insert(handle);
    Reg().windows.push_back(std::move(window));
    if ((style & StyleVisible) != 0) {
        ShowWindow(handle, true);
    }
    return handle;
}

WindowHandle CreateControl(WindowHandle parent, ControlKind kind, const char* text, uint32_t style,
                           int x, int y, int width, int height, int id) {
    // Only a living top-level window can be a parent, which keeps the tree one level deep; TopOf
    // and DestroyWindow rely on that.
    if (!detail::IsAlive(parent) || parent->parent != nullptr) {
        return nullptr;
    }
    auto control = std::make_unique<Window>();
    control->parent = parent;
    control->kind = kind;
    control->text = text ? text : "";
    control->style = style;
    control->id = id;
    control->rect = {x, y, width, height};
    control->visible = (style & StyleVisible) != 0;
    control->enabled = (style & StyleDisabled) == 0;
    // For this kind the text is the name of the picture to load, not something to display.
    if (kind == ControlKind::StaticBitmap) {
        control->bitmap = detail::LoadPicture(control->text.c_str());
    }
    Window* handle = control.get();
    parent->controls.push_back(handle);
    if (kind == ControlKind::ListBox) {
        detail::UpdateListScroll(handle);
    }
    Reg().alive.insert(handle);
    Reg().windows.push_back(std::move(control));
    parent->invalid = true;
    return handle;
}

// Unlinks the window from everything that points to it, then frees it. A top-level window takes
// its popup and controls along; a control leaves its parent in place.
void DestroyWindow(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return;
    }
    Registry& reg = Reg();
    // The popup goes first, while its owner is still alive; the nested call also clears this
    // window's listPopup.
    if (window->listPopup != nullptr) {
        DestroyWindow(window->listPopup);
    }
    if (window->listOwner != nullptr && detail::IsAlive(window->listOwner)) {
        window->listOwner->listPopup = nullptr;
    }
    std::vector<Window*> doomed{window};
    if (window->parent == nullptr) {
        doomed.insert(doomed.end(), window->controls.begin(), window->controls.end());
        if (reg.active == window) {
            reg.active = nullptr;
        }
    } else {
        Window* parent = window->parent;
        // The parent must drop its plain pointers to the control before the record is freed: the
        // list entry, the open combo, the focus and the capture.
        std::erase(parent->controls, window);
        if (parent->openCombo == window) {
            detail::CloseCombo(parent);
        }
        for (Window** slot : {&parent->focus, &parent->capture}) {
            if (*slot == window) {
                *slot = nullptr;
            }
        }
        parent->invalid = true;
    }
    for (Window* gone : doomed) {
        reg.alive.erase(gone);
    }
    // The records are freed here, so window must not be read after this.
    std::erase_if(reg.windows, [&](const std::unique_ptr<Window>& owned) {
        return std::find(doomed.begin(), doomed.end(), owned.get()) != doomed.end();
    });
    // Picks the newest window that is visible and neither a control nor a list popup. If A, B and
    // C were created in that order and the active C goes, a visible B follows. Only the choice
    // changes; no native window is raised.
    if (reg.active == nullptr) {
        for (auto it = reg.windows.rbegin(); it != reg.windows.rend(); ++it) {
            if ((*it)->parent == nullptr && (*it)->listOwner == nullptr && (*it)->visible) {
                reg.active = it->get();
                break;
            }
        }
    }
}

void GetClientRect(WindowHandle window, Rect* rect) {
    *rect = {0, 0, 0, 0};
    if (!detail::IsAlive(window)) {
        return;
    }
    // A control's client area is its whole rectangle; edges drawn around it are not subtracted.
    if (window->parent == nullptr) {
        *rect = {0, 0, window->clientWidth, window->clientHeight};
    } else {
        *rect = {0, 0, window->rect.w, window->rect.h};
    }
}

void GetWindowRect(WindowHandle window, Rect* rect) {
    *rect = {0, 0, 0, 0};
    if (detail::IsAlive(window)) {
        *rect = detail::ToRect(window->rect);
    }
}

WindowHandle ParentWindow(WindowHandle window) {
    return detail::IsAlive(window) ? window->parent : nullptr;
}

// The pointer refers to the window's own string, so it holds only until the text changes or the
// window is destroyed.
const char* WindowText(WindowHandle window) {
    return detail::IsAlive(window) ? window->text.c_str() : "";
}

void SetWindowText(WindowHandle window, const char* text) {
    if (!detail::IsAlive(window)) {
        return;
    }
    window->text = text ? text : "";
    if (window->parent == nullptr) {
        detail::SetNativeTitle(window);
    }
    detail::TopOf(window)->invalid = true;
}

void ShowWindow(WindowHandle window, bool show) {
    // Showing a window that is already visible does nothing, not even raise it; ActivateWindow is
    // for that.
    if (!detail::IsAlive(window) || window->visible == show) {
        return;
    }
    window->visible = show;
    Window* top = detail::TopOf(window);
    top->invalid = true;
    if (window->parent != nullptr) {
        // A hidden control may keep neither the focus nor an open list.
        if (!show && top->focus == window) {
            top->focus = nullptr;
        }
        if (!show && top->openCombo == window) {
            detail::CloseCombo(top);
        }
        return;
    }
    detail::ShowNative(window, show);
    if (show) {
        detail::RaiseNative(window);
        Reg().active = window;
    }
}

void ActivateWindow(WindowHandle topLevel) {
    if (!detail::IsAlive(topLevel) || topLevel->parent != nullptr || !topLevel->visible) {
        return;
    }
    detail::RaiseNative(topLevel);
    Reg().active = topLevel;
}

bool IsWindowVisible(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return false;
    }
    // A control can be marked visible and still not be seen, because its parent is hidden.
    return window->visible && (window->parent == nullptr || window->parent->visible);
}

void EnableWindow(WindowHandle window, bool enable) {
    if (!detail::IsAlive(window) || window->enabled == enable) {
        return;
    }
    window->enabled = enable;
    Window* top = detail::TopOf(window);
    if (!enable && window->parent != nullptr) {
        if (top->focus == window) {
            top->focus = nullptr;
        }
        // The pressed mark goes together with the capture, so a control disabled while held down
        // does not stay marked as pressed.
        if (top->capture == window) {
            top->capture = nullptr;
            window->pressed = false;
        }
        if (top->openCombo == window) {
            detail::CloseCombo(top);
        }
    }
    top->invalid = true;
}

// Reports only the window's own flag; a control in a disabled window still counts as enabled here,
// unlike in EffectivelyEnabled.
bool IsWindowEnabled(WindowHandle window) {
    return detail::IsAlive(window) && window->enabled;
}

// Sets the focus within the control's own top-level window, without activating or raising that
// window. An open list of another control is closed first.
void SetFocus(WindowHandle control) {
    if (!detail::IsAlive(control) || control->parent == nullptr || !detail::Focusable(control)) {
        return;
    }
    Window* top = control->parent;
    if (top->focus != control) {
        if (top->openCombo != nullptr && top->openCombo != control) {
            detail::CloseCombo(top);
        }
        top->focus = control;
        top->invalid = true;
    }
}

WindowHandle FocusedControl(WindowHandle topLevel) {
    return detail::IsAlive(topLevel) ? topLevel->focus : nullptr;
}

void InvalidateWindow(WindowHandle window) {
    if (detail::IsAlive(window)) {
        detail::TopOf(window)->invalid = true;
    }
}

void UpdateWindow(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return;
    }
    Window* top = detail::TopOf(window);
    if (top->invalid && top->visible) {
        // Cleared before Paint is sent, so that an invalidation made during painting survives and
        // leads to another paint.
        top->invalid = false;
        SendWindowMessage(top, MessageId::Paint, 0, 0);
    }
}

void RepaintNow(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return;
    }
    // A hidden window is not painted by this; it only stays marked invalid.
    detail::TopOf(window)->invalid = true;
    UpdateWindow(window);
}

// --- Screen and cursor ---------------------------------------------------------

int GetScreenMetric(ScreenMetric metric) {
    detail::StartVideo();
    int width = 0, height = 0;
    // If the size cannot be read, both metrics are 0, so callers that divide by them must check.
    if (!detail::ScreenSize(&width, &height)) {
        return 0;
    }
    return metric == ScreenMetric::Width ? width : height;
}

void ShowCursor(bool show) {
    detail::StartVideo();
    detail::ShowNativeCursor(show);
}

} // namespace platform
