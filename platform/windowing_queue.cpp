// The per-thread message queue, the input that the backend feeds it, and the
// default window procedure. Backend-neutral.
//
// Sections: input from the backend · the message queue · the default procedure.
#include <deque>

#include "platform/windowing.h"
#include "platform/windowing_internal.h"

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

// --- Input from the backend ---------------------------------------------------------

namespace {

bool IsInput(MessageId id) {
    switch (id) {
    case MessageId::KeyDown:
    case MessageId::MouseButtonDown:
    case MessageId::MouseButtonUp:
    case MessageId::MouseMove:
    case MessageId::MouseWheel:
        return true;
    default:
        return false;
    }
}

} // namespace

// Input for a disabled window (a modal box's owner) is dropped, but for its
// keys: they go to the active window, the box, as if the system had moved the
// keyboard focus there (a display without a window manager may keep it on the
// owner). A close request always goes through: closing a window of the show
// ends it at any moment, even under a modal box.
void detail::Enqueue(Window* window, MessageId id, MessageParam first, MessageParam second) {
    if (window != nullptr && id == MessageId::KeyDown && !window->enabled) {
        Window* active = ActiveWindow();
        window = active != nullptr && active != window && active->enabled ? active : nullptr;
    }
    if (window == nullptr || (IsInput(id) && !window->enabled)) {
        return;
    }
    auto& messages = ThisThreadQueue().messages;
    // Motion piles up while nobody pumps; only the latest position matters.
    if (id == MessageId::MouseMove && !messages.empty() &&
        messages.back().id == MessageId::MouseMove && messages.back().window == window) {
        messages.back().second = second;
        return;
    }
    messages.push_back({window, id, first, second});
}

namespace {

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
    detail::PumpNative();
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
        detail::WaitNative(50);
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

void RunModalLoop(const bool* running) {
    while (*running) {
        Message message{};
        if (!WaitForMessage(&message)) {
            PostQuitMessage(static_cast<int>(message.first));
            return;
        }
        TranslateMessage(message);
        DispatchMessage(message);
    }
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
