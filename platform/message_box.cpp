// Message boxes: a small modal window of the windowing service (caption, the
// text wrapped to lines, one OK button), or standard error where no window can
// be shown. Backend-neutral.
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/web/page.h"
#include "platform/windowing.h"
#include "platform/windowing_internal.h"

namespace platform {

namespace {

constexpr const char* BoxClass = "SandglassMessageBox";
constexpr int ControlOk = 1;
// Bounds the text only: the margins come on top, so text wrapped at 360 gives a client area 392
// wide.
constexpr int MaxTextWidth = 360; // wider text wraps
constexpr int MinClientWidth = 180;
constexpr int Margin = 16;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int ButtonGap = 14; // between the text and the button

struct BoxState {
    bool running = true;
};
// Points at a BoxState on the stack of ShowMessageBoxWindow, and is null while no box is up.
// BoxProc finds the flag to clear through it.
BoxState* Running = nullptr; // the innermost box on screen

// Dismissing only clears the running flag, which RunModalLoop was given. The window is not
// destroyed here, and Close does not reach the default procedure: ShowMessageBoxWindow destroys
// the box once its loop has returned.
MessageResult BoxProc(WindowHandle window, MessageId message, MessageParam first,
                      MessageParam second) {
    const bool dismiss =
        message == MessageId::Close ||
        (message == MessageId::KeyDown &&
         (first == KeyEnter || first == KeySpace || first == KeyEscape)) ||
        (message == MessageId::Command && CommandNotification(first) == NotifyClicked &&
         CommandControlId(first) == ControlOk);
    if (dismiss) {
        if (Running != nullptr) {
            Running->running = false;
        }
        return 0;
    }
    return DefaultWindowProcedure(window, message, first, second);
}

int MeasureUi(const std::string& text) {
    return detail::TextWidth(text);
}

// Splits one paragraph (no newline in it) into lines of at most maxWidth.
void WrapParagraph(const std::string& paragraph, int maxWidth, int (*width)(const std::string&),
                   std::vector<std::string>* lines) {
    // Fills lines greedily, word by word. With one unit per character and maxWidth 5, "ab cd
    // efghijk" gives "ab cd", then the long word is cut into "efghi" and "jk".
    std::string line;
    size_t at = 0;
    while (at < paragraph.size()) {
        const size_t space = paragraph.find(' ', at);
        const size_t end = space == std::string::npos ? paragraph.size() : space;
        std::string word = paragraph.substr(at, end - at);
        // Steps over the one space that ended the word. A second space in a row yields an empty
        // word, so inner double spaces survive in the joined line, while leading ones vanish.
        at = end == paragraph.size() ? end : end + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (width(joined) <= maxWidth) {
            line = joined;
            continue;
        }
        if (!line.empty()) {
            lines->push_back(line);
            line.clear();
        }
        // A word wider than a line is cut where it no longer fits.
        while (width(word) > maxWidth && word.size() > 1) {
            // At least one char is taken even if it alone is too wide, so the word shrinks on
            // every pass and the loop ends.
            size_t fit = 1;
            while (fit < word.size() && width(word.substr(0, fit + 1)) <= maxWidth) {
                ++fit;
            }
            lines->push_back(word.substr(0, fit));
            word.erase(0, fit);
        }
        // The remainder stays open, so the next word may still join it.
        line = word;
    }
    // Pushed even when empty, so a blank paragraph keeps its line and the result has at least one
    // line.
    lines->push_back(line);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    return joined;
}

} // namespace

std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  int (*width)(const std::string&)) {
    // Newlines in the text are hard breaks: "a\n" gives "a" and an empty line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        WrapParagraph(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start),
            maxWidth, width, &lines);
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// Blocks until the box is dismissed. False means no box was shown, and the caller must deliver the
// text another way. `text` must not be null.
bool ShowMessageBoxWindow(const char* text, const char* caption, Window* owner) {
    std::string why;
    if (!detail::OpenVideo(&why)) {
        return false;
    }
    RegisterWindowClass({BoxClass, BoxProc, 0, "DemoIcon", Brush::ButtonFace});
    const std::vector<std::string> lines = WrapText(text, MaxTextWidth, MeasureUi);
    int textWidth = 0;
    for (const std::string& line : lines) {
        textWidth = std::max(textWidth, MeasureUi(line));
    }
    const int textHeight = static_cast<int>(lines.size()) * detail::TextLineHeight();
    const int clientWidth =
        std::max({MinClientWidth, textWidth + 2 * Margin, ButtonWidth + 2 * Margin});
    // 16 + 14 + 23 + 12 = 65 pixels besides the text.
    const int clientHeight = Margin + textHeight + ButtonGap + ButtonHeight + Margin * 3 / 4;
    const int width = clientWidth + 2 * CaptionFrameWidth;
    const int height = clientHeight + CaptionFrameTop + CaptionFrameBottom;

    Rect around{0, 0, GetScreenMetric(ScreenMetric::Width), GetScreenMetric(ScreenMetric::Height)};
    if (detail::IsAlive(owner)) {
        GetWindowRect(detail::TopOf(owner), &around);
    } else {
        // A dead owner counts as none from here on: the box is centred on the screen and nothing
        // is disabled or reactivated.
        owner = nullptr;
    }
    const int x = (around.left + around.right) / 2 - width / 2;
    const int y = (around.top + around.bottom) / 2 - height / 2;
    WindowHandle box = CreateTopLevelWindow(BoxClass, caption, StyleCaption | StyleSystemMenu, x, y,
                                            width, height);
    if (box == nullptr) {
        return false;
    }
    CreateControl(box, ControlKind::Label, JoinLines(lines).c_str(), StyleVisible, Margin, Margin,
                  clientWidth - 2 * Margin, textHeight);
    WindowHandle ok =
        CreateControl(box, ControlKind::DefaultPushButton, "OK", StyleVisible | StyleTabStop,
                      (clientWidth - ButtonWidth) / 2, Margin + textHeight + ButtonGap, ButtonWidth,
                      ButtonHeight, ControlOk);
    Window* ownerTop = owner != nullptr ? detail::TopOf(owner) : nullptr;
    // Remembered because the owner may already be disabled, as under another box; it must then
    // stay so when this one closes.
    const bool ownerWasEnabled = ownerTop != nullptr && IsWindowEnabled(ownerTop);
    EnableWindow(ownerTop, false);
    detail::KeepAbove(box, ownerTop);
    ShowWindow(box, true);
    ActivateWindow(box);
    SetFocus(ok);

    BoxState state;
    BoxState* outer = std::exchange(Running, &state);
    RunModalLoop(&state.running);
    // Must happen before `state` goes out of scope, or Running would dangle. The box outside this
    // one, if any, becomes current again.
    Running = outer;
    DestroyWindow(box);
    // Asked again because the modal loop may have run code that destroyed the owner.
    if (ownerTop != nullptr && detail::IsAlive(ownerTop)) {
        EnableWindow(ownerTop, ownerWasEnabled);
        ActivateWindow(ownerTop);
    }
    return true;
}

void ShowMessageBox(const char* text, const char* caption, Window* owner) {
    const char* title = caption ? caption : DefaultCaption;
    if (text == nullptr) {
        text = "";
    }
    // In the page, the page draws it: a window of ours would share the one
    // canvas with the show.
    if (web::ShowPageMessageBox(title, text)) {
        return;
    }
    std::string why;
    // The order matters: video is opened before the screen is asked about, and a box that cannot
    // be created falls through to standard error.
    if (detail::OpenVideo(&why) && detail::HaveRealScreen() &&
        ShowMessageBoxWindow(text, title, owner)) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

} // namespace platform
