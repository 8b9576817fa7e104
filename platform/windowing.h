// Windowing: window classes with a procedure, top-level windows and their child
// controls, the per-thread message queue, the default procedure, screen metrics,
// cursor hiding and "repaint now". Built on SDL2 and SDL2_ttf; no SDL type shows
// here (platform/windowing_native.h holds the accessors for platform code).
//
// Sections: handles and messages · keys · classes and styles · windows ·
// controls · the message queue · screen and cursor · hooks for tests and capture.
//
// Every function here is for the thread that created the windows involved (in
// practice the main thread), unless it says otherwise. SDL video starts on the
// first call that needs it.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// --- Handles and messages ---------------------------------------------------

struct Window; // a top-level window or a control; lives until DestroyWindow
using WindowHandle = Window*;
using MessageParam = intptr_t;
using MessageResult = intptr_t;

enum class MessageId : uint32_t {
    None = 0,
    Close,           // the viewer asks to close a top-level window. No parameters.
    Command,         // a control reports: first = (notification << 16) | control id,
                     // second = the control's handle (reinterpret_cast to WindowHandle)
    KeyDown,         // first = Key code, second = KeyModifier bits
    Paint,           // the window is invalid and must be drawn
    MouseButtonDown, // first = MouseButton, second = PackPoint(x, y) in client coordinates
    MouseButtonUp,   // as MouseButtonDown
    MouseMove,       // first = 0, second = PackPoint(x, y)
    MouseWheel,      // first = steps, positive away from the viewer; second = PackPoint(x, y)
    Quit,            // no window; first = the code given to PostQuitMessage
};

// Notification codes in the high half of a Command's first parameter.
inline constexpr int NotifyClicked = 0;          // a button was clicked (or pressed by key)
inline constexpr int NotifySelectionChanged = 1; // a drop-down list's selection changed

constexpr MessageParam CommandParam(int notification, int controlId) {
    return static_cast<MessageParam>((static_cast<uint32_t>(notification) << 16) |
                                     (static_cast<uint32_t>(controlId) & 0xFFFFu));
}
constexpr int CommandNotification(MessageParam first) {
    return static_cast<int>((static_cast<uint32_t>(first) >> 16) & 0xFFFFu);
}
constexpr int CommandControlId(MessageParam first) {
    return static_cast<int>(static_cast<uint32_t>(first) & 0xFFFFu);
}

// Client coordinates in one parameter: x in the low 16 bits, y in the high 16, both signed.
constexpr MessageParam PackPoint(int x, int y) {
    return static_cast<MessageParam>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                     static_cast<uint16_t>(x));
}
constexpr int PointX(MessageParam p) {
    return static_cast<int16_t>(static_cast<uint32_t>(p) & 0xFFFFu);
}
constexpr int PointY(MessageParam p) {
    return static_cast<int16_t>((static_cast<uint32_t>(p) >> 16) & 0xFFFFu);
}

enum MouseButton : int { MouseLeft = 1, MouseMiddle = 2, MouseRight = 3 };

struct Message {
    WindowHandle window; // null for Quit
    MessageId id;
    MessageParam first;
    MessageParam second;
};

// A window procedure. Messages it does not handle go to DefaultWindowProcedure.
using WindowProcedure = MessageResult (*)(WindowHandle window, MessageId message,
                                          MessageParam first, MessageParam second);

// --- Keys -------------------------------------------------------------------

// Key codes of KeyDown: letters are 'A'..'Z', digits '0'..'9'; the rest below.
enum Key : int32_t {
    KeyUnknown = 0,
    KeyBackspace = 8,
    KeyTab = 9,
    KeyEnter = 13,
    KeyPause = 19,
    KeyEscape = 27,
    KeySpace = 32,
    KeyPageUp = 33,
    KeyPageDown = 34,
    KeyEnd = 35,
    KeyHome = 36,
    KeyLeft = 37,
    KeyUp = 38,
    KeyRight = 39,
    KeyDown = 40,
    KeyAdd = 107,      // the keypad's +
    KeySubtract = 109, // the keypad's -
    KeyF1 = 112,       // F1..F12 follow on
    KeyF11 = KeyF1 + 10,
    KeyPlus = 187,  // the main keyboard's + (and =, its key's other sign)
    KeyMinus = 189, // the main keyboard's -
};

enum KeyModifier : int32_t { ModShift = 1, ModControl = 2, ModAlt = 4 };

// --- Classes and styles -----------------------------------------------------

enum class Brush : uint8_t {
    ButtonFace, // the dialog grey
    Black,
};

enum ClassStyle : uint32_t {
    ClassRedrawOnResize = 1u << 0, // redraw the whole window when its size changes
};

struct WindowClass {
    const char* name;          // unique, compared case-insensitively
    WindowProcedure procedure; // required
    uint32_t style;            // ClassStyle bits
    const char* iconResource;  // name of an embedded icon resource, or null
    Brush background;
};

// Window and control styles. Bits that do not apply to a kind are ignored.
enum WindowStyle : uint32_t {
    StyleVisible = 1u << 0,
    StyleDisabled = 1u << 1,
    StyleTabStop = 1u << 2,
    // top-level windows
    StyleCaption = 1u << 3,     // title bar and dialog frame, drawn by the system's window
                                // manager; the size given at creation is the outer size
    StyleSystemMenu = 1u << 4,  // close box
    StyleMinimiseBox = 1u << 5, // minimise box; there is never a maximise box or sizing border
    StylePopup = 1u << 6,       // no frame at all: the outer size is the client size
    // controls
    StyleSorted = 1u << 8,            // drop-down list: entries kept in text order
    StyleVerticalScroll = 1u << 9,    // list box / drop-down list: a vertical scroll bar
    StyleScrollBarAlways = 1u << 10,  // list box: scroll bar shown even when not needed
                                      // (then disabled)
    StyleNoSelection = 1u << 11,      // list box: entries cannot be selected
    StyleNoIntegralHeight = 1u << 12, // list box: keep the given height exactly
    StyleSunkenEdge = 1u << 13,       // deep sunken 3-D edge around the control
    StyleStaticEdge = 1u << 14,       // thin sunken edge around the control
};

// The frame that StyleCaption adds around the client area, as the outer size counts it.
inline constexpr int CaptionFrameWidth = 3;    // left and right border each
inline constexpr int CaptionFrameTop = 3 + 19; // top border and title bar
inline constexpr int CaptionFrameBottom = 3;

// Registers a class. False when the name is empty, the procedure null, or the
// name already registered.
bool RegisterWindowClass(const WindowClass& windowClass);

// --- Windows ----------------------------------------------------------------

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right; // exclusive
    int32_t bottom;
};

// Creates a top-level window of a registered class at screen position (x, y)
// with the given outer size (see StyleCaption). The caption is copied. Null when
// the class is unknown or the system cannot make the window. The window is shown
// only with StyleVisible or after ShowWindow.
WindowHandle CreateTopLevelWindow(const char* className, const char* caption, uint32_t style, int x,
                                  int y, int width, int height);

enum class ControlKind : uint8_t {
    GroupBox,          // a labelled etched frame; text = label (may be empty)
    Label,             // static text, left aligned
    PushButton,        // sends Command/NotifyClicked when clicked
    DefaultPushButton, // as PushButton, thick frame; Enter in its window presses it
    PushLikeCheckBox,  // a push button that toggles its ticked state on each click,
                       // then sends Command/NotifyClicked
    DropDownList,      // a closed box showing the selection; opens a list over the window
    StaticBitmap,      // text = name of an embedded bitmap resource, drawn at the top left
    ListBox,           // lines of text, with a scroll bar (see the list box styles)
};

// Creates a child control of a top-level window, at (x, y) in the parent's client
// coordinates. For a DropDownList the height includes the opened list; its closed
// box is one row high. `id` is reported in Command messages. Null when `parent`
// is not a top-level window.
WindowHandle CreateControl(WindowHandle parent, ControlKind kind, const char* text, uint32_t style,
                           int x, int y, int width, int height, int id = 0);

// Destroys a window with its controls, or one control. Null is ignored.
void DestroyWindow(WindowHandle window);

void GetClientRect(WindowHandle window, Rect* rect); // left = top = 0
void GetWindowRect(WindowHandle window, Rect* rect); // parent's client coordinates for a
                                                     // control, screen for a top-level window
WindowHandle ParentWindow(WindowHandle window);      // null for a top-level window
const char* WindowText(WindowHandle window);         // caption or control text, never null
void SetWindowText(WindowHandle window, const char* text);

void ShowWindow(WindowHandle window, bool show); // a top-level window shown comes to the front
// Brings a top-level window to the front with the keyboard focus; input that
// names no window goes to it from now on.
void ActivateWindow(WindowHandle topLevel);
bool IsWindowVisible(WindowHandle window); // itself shown (a control: and its parent shown)
void EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);

void SetFocus(WindowHandle control); // a control of an enabled, visible kind
WindowHandle FocusedControl(WindowHandle topLevel);

// Marks the window invalid; a Paint message follows when the queue is otherwise empty.
void InvalidateWindow(WindowHandle window);
// Sends Paint to the window's procedure at once if it is invalid.
void UpdateWindow(WindowHandle window);
// Invalidates the whole window and sends Paint at once, even without a message loop.
void RepaintNow(WindowHandle window);

// --- Controls ---------------------------------------------------------------

// Button states. A push-like check box starts unticked.
bool IsChecked(WindowHandle button);
void SetChecked(WindowHandle button, bool checked);

// Drop-down list. Indices start at 0; -1 means none.
int ComboAddText(WindowHandle combo, const char* text); // the entry's index (sorted: its
                                                        // place in text order; equal texts
                                                        // go after their equals)
int ComboCount(WindowHandle combo);
bool ComboSelectIndex(WindowHandle combo, int index); // -1 clears; false for a bad index
int ComboSelectedIndex(WindowHandle combo);
// Selects the first entry whose text begins with `prefix`, ignoring ASCII case,
// searching from the entry after `startIndex` to the end and then from index 0
// up to `startIndex` (startIndex -1 searches from 0). Returns the index, or -1
// with the selection unchanged.
int ComboSelectPrefix(WindowHandle combo, int startIndex, const char* prefix);
// Copies the entry's text into buffer (at most size - 1 characters, NUL-terminated)
// and returns its length as copied, or -1 for a bad index or a buffer of size 0.
int ComboText(WindowHandle combo, int index, char* buffer, int size);
bool ComboIsOpen(WindowHandle combo);

// List box.
int ListAddText(WindowHandle list, const char* text); // appended; returns its index
int ListCount(WindowHandle list);
int ListText(WindowHandle list, int index, char* buffer, int size); // as ComboText
int ListTopIndex(WindowHandle list);                                // first visible line
int ListVisibleLines(WindowHandle list);                            // lines that fit
bool ListScrollBarEnabled(WindowHandle list);                       // false when every line fits
void ListScrollTo(WindowHandle list, int topIndex);                 // clamped to the valid range

// --- The message queue -------------------------------------------------------
//
// Each thread has its own queue. The SDL event pump feeds the queues of the
// windows it reports (close, keys, mouse); input for no known window goes to the
// most recently activated top-level window.

// Takes the next message, waiting until there is one. Returns false for Quit.
bool WaitForMessage(Message* message);
// Takes one message if one is waiting; false (message untouched) when none is.
bool TakeMessage(Message* message);
// Kept for the loop's shape: key messages need no further translation here.
void TranslateMessage(const Message& message);
// Calls the procedure of the message's window and returns its result; 0 for a
// message without a window or for a destroyed window.
MessageResult DispatchMessage(const Message& message);
// Calls the window's procedure at once (controls: their parent's procedure sees
// the resulting Command messages).
MessageResult SendWindowMessage(WindowHandle window, MessageId message, MessageParam first,
                                MessageParam second);
// Appends a message to the queue of the calling thread.
void PostWindowMessage(WindowHandle window, MessageId message, MessageParam first,
                       MessageParam second);
void PostQuitMessage(int code);
// A modal window's loop: waits for and dispatches messages until `*running`
// turns false. A Quit message ends it early and is posted again, so that the
// loop outside sees it too.
void RunModalLoop(const bool* running);

// What a window does with a message its procedure leaves alone: paints on
// Paint; drives its controls with the mouse and the keyboard (Tab, Shift+Tab,
// Space, Enter for the default button, arrows in a drop-down list, the wheel in
// a list box); destroys the window on Close. Returns 0.
MessageResult DefaultWindowProcedure(WindowHandle window, MessageId message, MessageParam first,
                                     MessageParam second);

// --- Screen and cursor --------------------------------------------------------

enum class ScreenMetric : uint8_t { Width, Height };
int GetScreenMetric(ScreenMetric metric); // of the primary display, in pixels

// Shows or hides the mouse cursor over every window.
void ShowCursor(bool show);

// --- Hooks for tests and the capture program -----------------------------------

// Called each time WaitForMessage finds the queue empty, before it blocks; the
// hook may push SDL events or post messages. Empty function removes it.
void SetWaitHook(std::function<void()> hook);

} // namespace platform
