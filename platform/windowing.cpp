// Windows and window classes: the registry that owns them, their state, the
// screen and the cursor, and the accessors for other platform code. The queue
// and the SDL pump are in windowing_queue.cpp.
//
// Sections: start-up · registry of windows and classes · window classes and
// windows · screen and cursor · native accessors.
#include "platform/windowing.h"
#include "platform/sdl_init.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/windowing_internal.h"
#include "platform/windowing_native.h"
#include "resources/resources.h"

namespace platform {

Window::~Window() {
    if (bitmap != nullptr) {
        SDL_FreeSurface(bitmap);
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    if (sdlWindow != nullptr) {
        SDL_DestroyWindow(sdlWindow);
    }
}

namespace {

// --- Start-up ---------------------------------------------------------------

bool EnsureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return true;
    }
    if (detail::InitSdlSubsystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "windowing: cannot start SDL video: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// --- Registry of windows and classes ------------------------------------------

struct Registry {
    std::vector<std::unique_ptr<detail::WindowClassRecord>> classes;
    std::vector<std::unique_ptr<Window>> windows;
    std::unordered_set<const Window*> alive;
    Window* active = nullptr; // the top-level window that gets input for no known window
    std::function<void()> waitHook;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

bool SameName(const std::string& a, const char* b) {
    return SDL_strcasecmp(a.c_str(), b) == 0;
}

const detail::WindowClassRecord* FindClass(const char* name) {
    for (const auto& record : Reg().classes) {
        if (SameName(record->name, name)) {
            return record.get();
        }
    }
    return nullptr;
}

Window* TopOf(Window* window) {
    return window->parent != nullptr ? window->parent : window;
}

SDL_Surface* LoadBitmapResource(const char* name) {
    const resources::Embedded found = resources::FindResource(name);
    if (found.data == nullptr) {
        return nullptr;
    }
    return SDL_LoadBMP_RW(SDL_RWFromConstMem(found.data, static_cast<int>(found.size)), 1);
}

} // namespace

namespace detail {

Window*& ActiveWindow() {
    return Reg().active;
}

std::function<void()>& WaitHook() {
    return Reg().waitHook;
}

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

bool EffectivelyEnabled(const Window* window) {
    if (!window->enabled) {
        return false;
    }
    return window->parent == nullptr || window->parent->enabled;
}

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

void NotifyParent(Window* control, int notification) {
    Window* parent = control->parent;
    if (parent == nullptr || parent->windowClass == nullptr) {
        return;
    }
    parent->windowClass->procedure(parent, MessageId::Command,
                                   CommandParam(notification, control->id),
                                   reinterpret_cast<MessageParam>(control));
}

void ScrollState::Clamp() {
    top = std::clamp(top, 0, MaxTop());
}

} // namespace detail

// --- Window classes and windows ----------------------------------------------------

bool RegisterWindowClass(const WindowClass& windowClass) {
    if (windowClass.name == nullptr || windowClass.name[0] == '\0' ||
        windowClass.procedure == nullptr || FindClass(windowClass.name) != nullptr) {
        return false;
    }
    auto record = std::make_unique<detail::WindowClassRecord>();
    record->name = windowClass.name;
    record->procedure = windowClass.procedure;
    record->style = windowClass.style;
    record->iconResource = windowClass.iconResource ? windowClass.iconResource : "";
    record->background = windowClass.background;
    Reg().classes.push_back(std::move(record));
    return true;
}

WindowHandle CreateTopLevelWindow(const char* className, const char* caption, uint32_t style, int x,
                                  int y, int width, int height) {
    const detail::WindowClassRecord* windowClass = className ? FindClass(className) : nullptr;
    if (windowClass == nullptr || !EnsureVideo()) {
        return nullptr;
    }
    auto window = std::make_unique<Window>();
    window->windowClass = windowClass;
    window->text = caption ? caption : "";
    window->style = style;
    window->rect = {x, y, width, height};
    int clientX = x, clientY = y;
    window->clientWidth = width;
    window->clientHeight = height;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & StyleCaption) != 0) {
        clientX += CaptionFrameWidth;
        clientY += CaptionFrameTop;
        window->clientWidth = std::max(1, width - 2 * CaptionFrameWidth);
        window->clientHeight = std::max(1, height - CaptionFrameTop - CaptionFrameBottom);
    } else {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    window->sdlWindow = SDL_CreateWindow(window->text.c_str(), clientX, clientY,
                                         window->clientWidth, window->clientHeight, flags);
    if (window->sdlWindow == nullptr) {
        std::fprintf(stderr, "windowing: cannot create the window '%s': %s\n", window->text.c_str(),
                     SDL_GetError());
        return nullptr;
    }
    SDL_SetWindowData(window->sdlWindow, "platform.window", window.get());
    if (!windowClass->iconResource.empty()) {
        if (SDL_Surface* icon = LoadBitmapResource(windowClass->iconResource.c_str())) {
            SDL_SetWindowIcon(window->sdlWindow, icon);
            SDL_FreeSurface(icon);
        }
    }
    Window* handle = window.get();
    Reg().alive.insert(handle);
    Reg().windows.push_back(std::move(window));
    if ((style & StyleVisible) != 0) {
        ShowWindow(handle, true);
    }
    return handle;
}

WindowHandle CreateControl(WindowHandle parent, ControlKind kind, const char* text, uint32_t style,
                           int x, int y, int width, int height, int id) {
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
    if (kind == ControlKind::StaticBitmap) {
        control->bitmap = LoadBitmapResource(control->text.c_str());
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

void DestroyWindow(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return;
    }
    Registry& reg = Reg();
    std::vector<Window*> doomed{window};
    if (window->parent == nullptr) {
        doomed.insert(doomed.end(), window->controls.begin(), window->controls.end());
        if (reg.active == window) {
            reg.active = nullptr;
        }
    } else {
        Window* parent = window->parent;
        std::erase(parent->controls, window);
        for (Window** slot : {&parent->focus, &parent->capture, &parent->openCombo}) {
            if (*slot == window) {
                *slot = nullptr;
            }
        }
        parent->invalid = true;
    }
    for (Window* gone : doomed) {
        reg.alive.erase(gone);
    }
    std::erase_if(reg.windows, [&](const std::unique_ptr<Window>& owned) {
        return std::find(doomed.begin(), doomed.end(), owned.get()) != doomed.end();
    });
    if (reg.active == nullptr) {
        for (auto it = reg.windows.rbegin(); it != reg.windows.rend(); ++it) {
            if ((*it)->parent == nullptr && (*it)->visible) {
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
    if (window->parent == nullptr) {
        *rect = {0, 0, window->clientWidth, window->clientHeight};
    } else {
        *rect = {0, 0, window->rect.w, window->rect.h};
    }
}

void GetWindowRect(WindowHandle window, Rect* rect) {
    *rect = {0, 0, 0, 0};
    if (detail::IsAlive(window)) {
        const SDL_Rect& r = window->rect;
        *rect = {r.x, r.y, r.x + r.w, r.y + r.h};
    }
}

WindowHandle ParentWindow(WindowHandle window) {
    return detail::IsAlive(window) ? window->parent : nullptr;
}

const char* WindowText(WindowHandle window) {
    return detail::IsAlive(window) ? window->text.c_str() : "";
}

void SetWindowText(WindowHandle window, const char* text) {
    if (!detail::IsAlive(window)) {
        return;
    }
    window->text = text ? text : "";
    if (window->sdlWindow != nullptr) {
        SDL_SetWindowTitle(window->sdlWindow, window->text.c_str());
    }
    TopOf(window)->invalid = true;
}

void ShowWindow(WindowHandle window, bool show) {
    if (!detail::IsAlive(window) || window->visible == show) {
        return;
    }
    window->visible = show;
    Window* top = TopOf(window);
    top->invalid = true;
    if (window->parent != nullptr) {
        if (!show && top->focus == window) {
            top->focus = nullptr;
        }
        if (!show && top->openCombo == window) {
            top->openCombo = nullptr;
        }
        return;
    }
    if (show) {
        SDL_ShowWindow(window->sdlWindow);
        SDL_RaiseWindow(window->sdlWindow);
        Reg().active = window;
    } else {
        SDL_HideWindow(window->sdlWindow);
    }
}

void ActivateWindow(WindowHandle topLevel) {
    if (!detail::IsAlive(topLevel) || topLevel->parent != nullptr || !topLevel->visible) {
        return;
    }
    SDL_RaiseWindow(topLevel->sdlWindow);
    SDL_SetWindowInputFocus(topLevel->sdlWindow); // only some systems allow it; harmless
    Reg().active = topLevel;
}

bool IsWindowVisible(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return false;
    }
    return window->visible && (window->parent == nullptr || window->parent->visible);
}

void EnableWindow(WindowHandle window, bool enable) {
    if (!detail::IsAlive(window) || window->enabled == enable) {
        return;
    }
    window->enabled = enable;
    Window* top = TopOf(window);
    if (!enable && window->parent != nullptr) {
        if (top->focus == window) {
            top->focus = nullptr;
        }
        if (top->capture == window) {
            top->capture = nullptr;
            window->pressed = false;
        }
        if (top->openCombo == window) {
            top->openCombo = nullptr;
        }
    }
    top->invalid = true;
}

bool IsWindowEnabled(WindowHandle window) {
    return detail::IsAlive(window) && window->enabled;
}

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
        TopOf(window)->invalid = true;
    }
}

void UpdateWindow(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return;
    }
    Window* top = TopOf(window);
    if (top->invalid && top->visible) {
        top->invalid = false;
        SendWindowMessage(top, MessageId::Paint, 0, 0);
    }
}

void RepaintNow(WindowHandle window) {
    if (!detail::IsAlive(window)) {
        return;
    }
    TopOf(window)->invalid = true;
    UpdateWindow(window);
}

// --- Screen and cursor ---------------------------------------------------------

int GetScreenMetric(ScreenMetric metric) {
    if (!EnsureVideo()) {
        return 0;
    }
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        return 0;
    }
    return metric == ScreenMetric::Width ? bounds.w : bounds.h;
}

void ShowCursor(bool show) {
    if (EnsureVideo()) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

// --- Native accessors -------------------------------------------------------------------

SDL_Window* NativeWindow(WindowHandle window) {
    return detail::IsAlive(window) ? window->sdlWindow : nullptr;
}

SDL_Renderer* WindowRenderer(WindowHandle window) {
    if (!detail::IsAlive(window) || window->sdlWindow == nullptr) {
        return nullptr;
    }
    if (window->renderer == nullptr) {
        window->renderer = SDL_CreateRenderer(window->sdlWindow, -1, 0);
        if (window->renderer == nullptr) {
            window->renderer = SDL_CreateRenderer(window->sdlWindow, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    return window->renderer;
}

WindowHandle WindowFromNativeId(uint32_t windowId) {
    if (SDL_Window* native = SDL_GetWindowFromID(windowId)) {
        auto* window = static_cast<Window*>(SDL_GetWindowData(native, "platform.window"));
        return detail::IsAlive(window) ? window : nullptr;
    }
    return nullptr;
}

void SetExternallyDrawn(WindowHandle window, bool external) {
    if (detail::IsAlive(window)) {
        TopOf(window)->externallyDrawn = external;
    }
}

void DrawWindow(WindowHandle window, SDL_Renderer* renderer) {
    if (detail::IsAlive(window) && renderer != nullptr) {
        detail::DrawTopLevel(TopOf(window), renderer);
    }
}

Rect ControlRect(WindowHandle control) {
    if (!detail::IsAlive(control) || control->parent == nullptr) {
        return {0, 0, 0, 0};
    }
    SDL_Rect r =
        control->kind == ControlKind::DropDownList ? detail::ComboBoxRect(control) : control->rect;
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

Rect ComboEntryRect(WindowHandle combo, int index) {
    if (!detail::IsAlive(combo) || combo->parent == nullptr || combo->parent->openCombo != combo) {
        return {0, 0, 0, 0};
    }
    const int row = index - combo->scroll.top;
    if (index < 0 || index >= static_cast<int>(combo->entries.size()) || row < 0 ||
        row >= detail::ComboListRows(combo)) {
        return {0, 0, 0, 0};
    }
    const SDL_Rect list = detail::ComboListRect(combo);
    int right = list.x + list.w - 1;
    if (combo->scroll.Needed()) {
        right -= detail::ScrollBarWidth;
    }
    const int top = list.y + 1 + row * detail::ListItemHeight;
    return {list.x + 1, top, right, top + detail::ListItemHeight};
}

} // namespace platform
