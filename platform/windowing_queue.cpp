// The per-thread message queue, the SDL event pump that feeds it, and the
// default window procedure.
//
// Sections: the SDL pump · the message queue · the default procedure.
#include <SDL.h>

#include <deque>

#include "platform/windowing.h"
#include "platform/windowing_internal.h"
#ifdef __EMSCRIPTEN__
#include "platform/web_page.h"
#endif

namespace platform {

namespace {

struct Queue {
    std::deque<Message> messages;
};

Queue& ThisThreadQueue() {
    thread_local Queue queue;
    return queue;
}

} // namespace

// --- The SDL pump -----------------------------------------------------------------

namespace {

Window* TargetOf(Uint32 windowId) {
    if (windowId != 0) {
        if (SDL_Window* native = SDL_GetWindowFromID(windowId)) {
            if (auto* window = static_cast<Window*>(SDL_GetWindowData(native, "platform.window"))) {
                return detail::IsAlive(window) ? window : nullptr;
            }
        }
    }
    return detail::ActiveWindow();
}

int MapKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return 'A' + (key - SDLK_a);
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return '0' + (key - SDLK_0);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return KeyF1 + (key - SDLK_F1);
    }
    switch (key) {
    case SDLK_BACKSPACE:
        return KeyBackspace;
    case SDLK_TAB:
        return KeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyEnter;
    case SDLK_ESCAPE:
        return KeyEscape;
    case SDLK_SPACE:
        return KeySpace;
    case SDLK_PAGEUP:
        return KeyPageUp;
    case SDLK_PAGEDOWN:
        return KeyPageDown;
    case SDLK_END:
        return KeyEnd;
    case SDLK_HOME:
        return KeyHome;
    case SDLK_LEFT:
        return KeyLeft;
    case SDLK_UP:
        return KeyUp;
    case SDLK_RIGHT:
        return KeyRight;
    case SDLK_DOWN:
        return KeyDown;
    default:
        return KeyUnknown;
    }
}

int MapModifiers(Uint16 mod) {
    int result = 0;
    if ((mod & KMOD_SHIFT) != 0) {
        result |= ModShift;
    }
    if ((mod & KMOD_CTRL) != 0) {
        result |= ModControl;
    }
    if ((mod & KMOD_ALT) != 0) {
        result |= ModAlt;
    }
    return result;
}

void Enqueue(Window* window, MessageId id, MessageParam first, MessageParam second) {
    auto& messages = ThisThreadQueue().messages;
    // Motion piles up while nobody pumps; only the latest position matters.
    if (id == MessageId::MouseMove && !messages.empty() &&
        messages.back().id == MessageId::MouseMove && messages.back().window == window) {
        messages.back().second = second;
        return;
    }
    messages.push_back({window, id, first, second});
}

// Input for a disabled window (a modal dialog's owner) is dropped, as is
// everything for windows we do not know.
void TranslateSdlEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: {
        Window* window = TargetOf(event.window.windowID);
        if (window == nullptr) {
            return;
        }
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (window->enabled) {
                Enqueue(window, MessageId::Close, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            window->invalid = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            detail::ActiveWindow() = window;
            break;
        default:
            break;
        }
        return;
    }
    case SDL_KEYDOWN: {
        Window* window = TargetOf(event.key.windowID);
        if (window != nullptr && window->enabled) {
            Enqueue(window, MessageId::KeyDown, MapKey(event.key.keysym.sym),
                    MapModifiers(event.key.keysym.mod));
        }
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Window* window = TargetOf(event.button.windowID);
        if (window != nullptr && window->enabled) {
            Enqueue(window,
                    event.type == SDL_MOUSEBUTTONDOWN ? MessageId::MouseButtonDown
                                                      : MessageId::MouseButtonUp,
                    event.button.button, PackPoint(event.button.x, event.button.y));
        }
        return;
    }
    case SDL_MOUSEMOTION: {
        Window* window = TargetOf(event.motion.windowID);
        if (window != nullptr && window->enabled) {
            Enqueue(window, MessageId::MouseMove, 0, PackPoint(event.motion.x, event.motion.y));
        }
        return;
    }
    case SDL_MOUSEWHEEL: {
        Window* window = TargetOf(event.wheel.windowID);
        if (window != nullptr && window->enabled) {
            int steps = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                steps = -steps;
            }
            Enqueue(window, MessageId::MouseWheel, steps,
                    PackPoint(event.wheel.mouseX, event.wheel.mouseY));
        }
        return;
    }
    default:
        // SDL_QUIT follows the close of the last window, which already came as
        // Close; everything else is of no interest here.
        return;
    }
}

void PumpSdl() {
#ifdef __EMSCRIPTEN__
    web::LetProxiedEventsIn();
#endif
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        TranslateSdlEvent(event);
    }
}

// The Paint of an invalid visible window of this thread, when nothing else waits.
bool TakePaint(Message* message) {
    Window* window = detail::InvalidTopLevel();
    if (window == nullptr) {
        return false;
    }
    window->invalid = false;
    *message = {window, MessageId::Paint, 0, 0};
    return true;
}

bool TakeOne(Message* message) {
    PumpSdl();
    auto& messages = ThisThreadQueue().messages;
    if (!messages.empty()) {
        *message = messages.front();
        messages.pop_front();
        return true;
    }
    return TakePaint(message);
}

} // namespace

// --- The message queue --------------------------------------------------------------

bool WaitForMessage(Message* message) {
    while (!TakeOne(message)) {
        if (detail::WaitHook()) {
            detail::WaitHook()();
            continue;
        }
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
            SDL_WaitEventTimeout(nullptr, 50);
        } else {
            SDL_Delay(10);
        }
    }
    return message->id != MessageId::Quit;
}

bool TakeMessage(Message* message) {
    return TakeOne(message);
}

void TranslateMessage(const Message&) {}

MessageResult DispatchMessage(const Message& message) {
    if (!detail::IsAlive(message.window)) {
        return 0;
    }
    return SendWindowMessage(message.window, message.id, message.first, message.second);
}

MessageResult SendWindowMessage(WindowHandle window, MessageId message, MessageParam first,
                                MessageParam second) {
    if (!detail::IsAlive(window)) {
        return 0;
    }
    if (window->parent != nullptr) {
        // Controls have no procedure of their own; their parent's default
        // procedure drives them.
        return 0;
    }
    return window->windowClass->procedure(window, message, first, second);
}

void PostWindowMessage(WindowHandle window, MessageId message, MessageParam first,
                       MessageParam second) {
    ThisThreadQueue().messages.push_back({window, message, first, second});
}

void PostQuitMessage(int code) {
    ThisThreadQueue().messages.push_back({nullptr, MessageId::Quit, code, 0});
}

MessageResult DefaultWindowProcedure(WindowHandle window, MessageId message, MessageParam first,
                                     MessageParam second) {
    if (!detail::IsAlive(window) || window->parent != nullptr) {
        return 0;
    }
    switch (message) {
    case MessageId::Paint:
        if (!window->externallyDrawn) {
            detail::PaintNow(window);
        }
        break;
    case MessageId::Close:
        DestroyWindow(window);
        break;
    case MessageId::MouseButtonDown:
        if (first == MouseLeft && window->enabled) {
            detail::HandleMouseDown(window, PointX(second), PointY(second));
        }
        break;
    case MessageId::MouseMove:
        detail::HandleMouseMove(window, PointX(second), PointY(second));
        break;
    case MessageId::MouseButtonUp:
        if (first == MouseLeft) {
            detail::HandleMouseUp(window, PointX(second), PointY(second));
        }
        break;
    case MessageId::MouseWheel:
        if (window->enabled) {
            detail::HandleWheel(window, static_cast<int>(first), PointX(second), PointY(second));
        }
        break;
    case MessageId::KeyDown:
        if (window->enabled) {
            detail::HandleKey(window, static_cast<int>(first), static_cast<int>(second));
        }
        break;
    default:
        break;
    }
    return 0;
}

void SetWaitHook(std::function<void()> hook) {
    detail::WaitHook() = std::move(hook);
}

} // namespace platform
