// The configuration window: RunSystem from the display driver object to the
// stored choice of mode, the window's procedure and the
// display-mode callback that fills the mode list.
#include "framework/config_window.h"

#include <cstdio>
#include <cstring>

#include "framework/failure.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"
#include "framework/shared_state.h"
#include "framework/show_keys.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/sound_setup.h"

using namespace platform;

WindowHandle ConfigWindow;
WindowHandle GroupFrame;
WindowHandle ModeList;
WindowHandle MmxButton;
WindowHandle AudioButton;
WindowHandle BitmapView;
WindowHandle GoButton;
WindowHandle LogList;
DisplayDriver* DirectDrawObject;

namespace {

constexpr const char* FlashWarning = "This demo contains flashing images.";
constexpr const char* BannerLine = "Sandglass demo system v1.0";
constexpr int ModeTextSize = 256;

// Control ids; the procedure tells the controls apart by handle, as they report it.
enum : int { IdGroup = 100, IdModes, IdMmx, IdAudio, IdBitmap, IdGo, IdLog };

bool IsAcceptedDepth(int32_t bits) {
    return bits == 16 || ((bits == 24 || bits == 32) && FrameBits == 32);
}

} // namespace

void CreateDisplayDriverObject() {
    DirectDrawObject = CreateDisplayDriver();
    if (DirectDrawObject == nullptr) {
        FailWithMessage("DirectDraw Error!");
    }
}

void OpenConfigWindow() {
    // The class. A second registration (a test opening the window again) is harmless.
    RegisterWindowClass(
        {ConfigWindowClass, ConfigWindowProc, ClassRedrawOnResize, "DemoIcon", Brush::ButtonFace});

    // The window, centred on the screen; the controls are laid out in its client area.
    const int x = GetScreenMetric(ScreenMetric::Width) / 2 - 300;
    const int y = GetScreenMetric(ScreenMetric::Height) / 2 - 150;
    ConfigWindow =
        CreateTopLevelWindow(ConfigWindowClass, DemoTitle,
                             StyleVisible | StyleCaption | StyleSystemMenu | StyleMinimiseBox, x, y,
                             ConfigWindowWidth, ConfigWindowHeight);
    if (ConfigWindow == nullptr) {
        FailWithMessage("Cannot create the configuration window!");
    }
    Rect client{};
    GetClientRect(ConfigWindow, &client);
    const int w = client.right, h = client.bottom;
    ShowWindow(ConfigWindow, true);
    UpdateWindow(ConfigWindow);

    // The controls: only the frame is created visible; the rest are shown in a fixed order.
    GroupFrame = CreateControl(ConfigWindow, ControlKind::GroupBox, "", StyleVisible | StyleTabStop,
                               2, 0, 278, 76, IdGroup);
    ModeList =
        CreateControl(ConfigWindow, ControlKind::DropDownList, nullptr,
                      StyleSorted | StyleVerticalScroll | StyleTabStop, 6, 14, 180, 250, IdModes);
    MmxButton = CreateControl(ConfigWindow, ControlKind::PushLikeCheckBox, "Use MMX", StyleTabStop,
                              188, 14, 88, 24, IdMmx);
    AudioButton = CreateControl(ConfigWindow, ControlKind::PushButton, "Audio Config", StyleTabStop,
                                6, 43, 270, 28, IdAudio);
    BitmapView = CreateControl(ConfigWindow, ControlKind::StaticBitmap, "DemoBitmap",
                               StyleSunkenEdge, 282, 8, 200, 68, IdBitmap);
    GoButton = CreateControl(ConfigWindow, ControlKind::DefaultPushButton, "GO!", StyleTabStop, 488,
                             8, w - 490, 68, IdGo);
    LogList = CreateControl(ConfigWindow, ControlKind::ListBox, nullptr,
                            StyleNoSelection | StyleVerticalScroll | StyleScrollBarAlways |
                                StyleNoIntegralHeight | StyleTabStop | StyleStaticEdge,
                            2, 80, w - 4, h - 82, IdLog);
    for (WindowHandle control : {MmxButton, AudioButton, BitmapView, GoButton, LogList, ModeList}) {
        ShowWindow(control, true);
    }

    // "Use MMX" only where the processor has MMX.
    if (MmxPresent == 0) {
        EnableWindow(MmxButton, false);
    }
    // The keyboard starts on the mode list, and the window shows it there.
    SetFocus(ModeList);

    // The opening log lines, straight into the list, without LogLine's filter;
    // the warning first, where a viewer reads it before pressing GO!.
    ListAddText(LogList, FlashWarning);
    ListAddText(LogList, BannerLine);
    ListAddText(LogList, sound::CreditLine());
    ListAddText(LogList, "");

    // The modes the driver offers and suit the frame format, the first one selected.
    EnumerateDisplayModes(DirectDrawObject, AddDisplayMode, ModeList);
    ComboSelectIndex(ModeList, 0);

    // The descriptor's mode pre-selected, when the list has it (else the first stays).
    if (const DisplayModeRow* row = DisplayModeAt(Settings.displayMode)) {
        const char* text = row->text;
        if (Settings.interlaced != 0 && row->interlacedText != nullptr) {
            text = row->interlacedText;
        }
        ComboSelectPrefix(ModeList, 0, text);
    }
}

void WaitForGo() {
    while (GoPressed == 0) {
        Message message{};
        WaitForMessage(&message); // a quit message does not end the wait
        TranslateMessage(message);
        DispatchMessage(message);
    }
    // From now on the window is the log: its controls look as they are, disabled.
    for (WindowHandle control : {ModeList, MmxButton, AudioButton, GoButton}) {
        EnableWindow(control, false);
    }
    UpdateWindow(ConfigWindow);
}

void StoreChosenMode() {
    const int selected = ComboSelectedIndex(ModeList);
    if (selected < 0) {
        return;
    }
    char text[ModeTextSize];
    if (ComboText(ModeList, selected, text, ModeTextSize) < 0) {
        return;
    }
    for (int index = FirstDisplayMode; index <= LastDisplayMode; ++index) {
        const DisplayModeRow* row = DisplayModeAt(index);
        if (std::strcmp(text, row->text) == 0) {
            Settings.displayMode = static_cast<uint8_t>(index);
            return;
        }
        if (row->interlacedText != nullptr && std::strcmp(text, row->interlacedText) == 0) {
            Settings.displayMode = static_cast<uint8_t>(index);
            Settings.interlaced = 1;
            return;
        }
    }
}

MessageResult ConfigWindowProc(WindowHandle window, MessageId message, MessageParam first,
                               MessageParam second) {
    switch (message) {
    case MessageId::Close:
        EndProcess(0);
    case MessageId::KeyDown:
    case MessageId::MouseButtonDown:
    case MessageId::MouseButtonUp:
    case MessageId::MouseMove:
    case MessageId::MouseWheel:
        if (GoPressed != 0) {
            // After GO! the window is only the log: its controls take no input,
            // and the show's keys work as they do in the demo window.
            if (message == MessageId::KeyDown) {
                HandleShowKey(first, second);
            }
            return 0;
        }
        return DefaultWindowProcedure(window, message, first, second);
    case MessageId::Command:
        if (CommandNotification(first) == NotifyClicked) {
            const auto control = reinterpret_cast<WindowHandle>(second);
            if (control == GoButton) {
                GoPressed = 1;
            } else if (control == AudioButton) {
                sound::RunSoundSetupDialog(window);
            } else if (control == MmxButton) {
                UseMmx = IsChecked(MmxButton) ? 1 : 0;
            }
        }
        return 0;
    default:
        return DefaultWindowProcedure(window, message, first, second);
    }
}

int32_t AddDisplayMode(const SurfaceDescription* mode, void* context) {
    const auto list = static_cast<WindowHandle>(context);
    const int32_t w = mode->width, h = mode->height, b = mode->bitCount;
    char text[64];
    std::snprintf(text, sizeof text, "%dx%dx%d", static_cast<int>(w), static_cast<int>(h),
                  static_cast<int>(b));
    const bool depth = IsAcceptedDepth(b);
    if (FrameWidth == 320) {
        if (w == 320 && (h == 200 || h == 240) && depth) {
            ComboAddText(list, text);
        }
        if (w == 640 && (h == 400 || h == 480) && depth) {
            ComboAddText(list, text);
            char interlaced[80];
            std::snprintf(interlaced, sizeof interlaced, "%s interlaced", text);
            ComboAddText(list, interlaced);
        }
    }
    if (FrameWidth == 512 && w == 640 && (h == 400 || h == 480) && depth) {
        ComboAddText(list, text);
    }
    if (w == 512 && h == 384 && depth) {
        ComboAddText(list, text);
    }
    return 1;
}
