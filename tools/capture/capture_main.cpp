// sandglass-capture: runs the show exactly as the program does, on a virtual
// clock and the offline sound output, and writes what it shows and plays.
//
// Sections: the show's hooks into the recorder · driving the configuration
// window · start-up and the end of the process.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "demo/demo_main.h"
#include "framework/config_window.h"
#include "framework/display_state.h"
#include "framework/entry.h"
#include "framework/frame_service.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"
#include "framework/music.h"
#include "framework/present.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/windowing.h"
#include "tools/capture/data_folder.h"
#include "tools/capture/options.h"
#include "tools/capture/recorder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t StepPerReadMicros = 10; // lets the pacing's busy waits end

capture::Recorder* TheRecorder;
capture::DataFolder TheData;

void OnBeforeFrameService() {
    TheRecorder->BeforeFrameService();
    if (TheRecorder->EscapeDue()) {
        platform::PostWindowMessage(DemoWindow, platform::MessageId::KeyDown, platform::KeyEscape,
                                    0);
    }
}
void OnAfterFrameService(int drawn) {
    TheRecorder->AfterFrameService(drawn, TimeNow, MusicStatus.position, MusicStatus.row,
                                   ShowPartInProgress());
}
void OnPresent(const void* picture) {
    const int pixelBytes = BytesPerPixel(FrameBits);
    TheRecorder->Presented(picture, size_t(FrameWidth) * FrameHeight * pixelBytes, pixelBytes);
}

// --- Driving the configuration window ----------------------------------------

// Clicks a control with the mouse, as a viewer would: down and up at its centre.
void Click(platform::WindowHandle control) {
    platform::Rect r{};
    platform::GetWindowRect(control, &r);
    const platform::MessageParam at =
        platform::PackPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    platform::PostWindowMessage(ConfigWindow, platform::MessageId::MouseButtonDown,
                                platform::MouseLeft, at);
    platform::PostWindowMessage(ConfigWindow, platform::MessageId::MouseButtonUp,
                                platform::MouseLeft, at);
}

// Runs when the window waits for GO! with nothing to do: picks the mode, ticks
// "Use MMX" when asked, and presses GO!. Once.
void DriveConfigWindow(const capture::Options& options) {
    static bool done = false;
    if (done || ModeList == nullptr || GoButton == nullptr) {
        return;
    }
    done = true;
    int found = -1;
    char text[256];
    for (int i = 0; i < platform::ComboCount(ModeList) && found < 0; ++i) {
        if (platform::ComboText(ModeList, i, text, sizeof text) >= 0 && options.mode == text) {
            found = i;
        }
    }
    if (found < 0) {
        std::fprintf(stderr, "sandglass-capture: mode '%s' is not in the mode list; modes:",
                     options.mode.c_str());
        for (int i = 0; i < platform::ComboCount(ModeList); ++i) {
            platform::ComboText(ModeList, i, text, sizeof text);
            std::fprintf(stderr, "%s '%s'", i ? "," : "", text);
        }
        std::fputc('\n', stderr);
        // A usage error, not the show's end: nothing is kept, exit code 2.
        TheRecorder->Discard();
        TheData.RemoveCopy();
        std::fflush(nullptr);
        std::exit(2);
    }
    platform::ComboSelectIndex(ModeList, found);
    if (options.mmx) {
        if (!platform::IsWindowEnabled(MmxButton)) {
            std::fprintf(stderr, "sandglass-capture: this processor has no MMX; --mmx ignored\n");
        } else {
            Click(MmxButton);
        }
    }
    Click(GoButton);
}

// --- Start-up and the end of the process --------------------------------------

std::string Absolute(const std::string& path) {
    return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

bool MainReturned = false;

// The end of every run, from the process end: the show's own code in, the
// tool's out.
[[noreturn]] void EndRun(int showCode) {
    const int code = TheRecorder->Finish(showCode, MainReturned);
    TheData.RemoveCopy();
    std::fflush(nullptr);
    std::exit(code);
}

} // namespace

int main(int argc, char** argv) {
    capture::Options options;
    std::string error;
    switch (capture::ParseOptions(argc, argv, &options, &error)) {
    case capture::ParseResult::Help:
        return tools::PrintHelp(capture::Tool, capture::HelpText());
    case capture::ParseResult::Version:
        return tools::PrintVersion(capture::Tool);
    case capture::ParseResult::UsageError:
        return tools::UsageError(capture::Tool, error);
    case capture::ParseResult::Run:
        break;
    }
    for (std::string* path :
         {&options.traceFile, &options.framesDir, &options.wavFile, &options.videoFile}) {
        *path = Absolute(*path);
    }
    if (!TheData.Find(options.dataDir, capture::InstalledDataFolder(SANDGLASS_DATA_FROM_BIN))) {
        return 1;
    }
    static capture::Recorder recorder(options, ShowEndPosition);
    TheRecorder = &recorder;
    if (!recorder.Open()) {
        return 1;
    }
    if (chdir(TheData.Folder().c_str()) != 0) {
        std::fprintf(stderr, "sandglass-capture: cannot enter '%s': %s\n", TheData.Folder().c_str(),
                     std::strerror(errno));
        return 1;
    }

    // Headless: no window on any screen, message boxes on standard error.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetHeadlessDisplay(true);
    platform::SetSurfaceOptions({0, options.rgb555});
    platform::clock::UseVirtualClock({0, StepPerReadMicros, uint64_t(options.drawMs) * 1000});
    // Without a WAV or a video only the music's timeline is read: it is the
    // same for every interpolation, so the cheapest renders it, and no sample
    // is handed over.
    const bool hearsMusic = !options.wavFile.empty() || !options.videoFile.empty();
    platform::sound::OfflineClock clock;
    clock.ticks = [] { return platform::clock::VirtualTicks(); };
    clock.frequency = platform::clock::VirtualFrequency;
    if (hearsMusic) {
        clock.sink = [](const int16_t* samples, size_t frames) {
            TheRecorder->Audio(samples, frames);
        };
    } else {
        clock.interpolation = 1;
    }
    platform::sound::UseOfflineOutput(std::move(clock));
    platform::SetWaitHook([&options] { DriveConfigWindow(options); });
    platform::SetFrameHook(
        [](const platform::FrameView& view) { TheRecorder->SurfaceShown(view); });
    SetFrameServiceObserver(OnBeforeFrameService, OnAfterFrameService);
    SetPresentObserver(OnPresent);
    platform::SetProcessEndHook(EndRun);

    const int code = WinMain(nullptr, nullptr, "", 0);
    MainReturned = true;
    platform::EndProcess(code);
}
