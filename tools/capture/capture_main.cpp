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
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "demo/data_files.h"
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
#include "platform/windowing_native.h"
#include "tools/capture/cleanup.h"
#include "tools/capture/data_folder.h"
#include "tools/capture/images.h"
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
    if (TheRecorder->ShowStuck()) {
        TheRecorder->Discard();
        TheData.RemoveCopy();
        std::fflush(nullptr);
        std::exit(1);
    }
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

// The window as it draws itself, as PNG (--window); on failure prints a line
// naming the file and returns false.
bool SaveWindowPicture(platform::WindowHandle window, const std::string& path) {
    platform::Rect client{};
    platform::GetClientRect(window, &client);
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormat(0, client.right, client.bottom, 32, SDL_PIXELFORMAT_RGB888),
        SDL_FreeSurface);
    const std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)> renderer(
        surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr, SDL_DestroyRenderer);
    if (!renderer) {
        std::fprintf(stderr, "sandglass-capture: cannot write '%s': %s\n", path.c_str(),
                     SDL_GetError());
        return false;
    }
    platform::DrawWindow(window, renderer.get());
    SDL_RenderPresent(renderer.get());
    const capture::SurfaceView view{static_cast<const uint8_t*>(surface->pixels),
                                    surface->w,
                                    surface->h,
                                    surface->pitch,
                                    32,
                                    false};
    const capture::RgbImage image = capture::ToRgb(view);
    return capture::WritePng(std::fopen(path.c_str(), "wb"), path, image);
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
    if (!options.windowFile.empty()) {
        platform::Message m{};
        while (platform::TakeMessage(&m)) { // the MMX click, drawn
            platform::TranslateMessage(m);
            platform::DispatchMessage(m);
        }
        if (!SaveWindowPicture(ConfigWindow, options.windowFile)) {
            TheRecorder->Discard();
            TheData.RemoveCopy();
            std::fflush(nullptr);
            std::exit(1);
        }
    }
    Click(GoButton);
}

// --- Start-up and the end of the process --------------------------------------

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
    capture::cleanup::WatchSignals(); // before any thread starts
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
    if (!TheData.Find(options.dataDir, capture::InstalledDataFolder(InstalledDataFromBin))) {
        return 1;
    }
    const std::optional<uint64_t> showEnd = platform::sound::TimeToPosition(
        (fs::path(TheData.Folder()) / MusicFileName).c_str(), ShowEndPosition);
    if (showEnd) {
        const std::string past = capture::ExcerptPastTheEnd(options, *showEnd);
        if (!past.empty()) {
            return tools::UsageError(capture::Tool, past);
        }
    }
    static capture::Recorder recorder(options, ShowEndPosition, showEnd);
    TheRecorder = &recorder;
    if (!recorder.Open()) {
        return 1;
    }
    // The show runs in its data folder; the window's picture goes where it was named.
    if (!options.windowFile.empty()) {
        options.windowFile = std::filesystem::absolute(options.windowFile).string();
    }
    if (chdir(TheData.Folder().c_str()) != 0) {
        std::fprintf(stderr, "sandglass-capture: cannot enter '%s': %s\n", TheData.Folder().c_str(),
                     std::strerror(errno));
        return 1;
    }

    // Headless: no window on any screen, message boxes on standard error.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1); // INT, TERM and HUP are the capture's own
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
