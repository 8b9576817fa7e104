// sandglass-capture: runs the show exactly as the program does, on a virtual
// clock and the offline sound output, and writes what it shows and plays.
//
// Sections: the run's recorder (trace, frames, audio, video, stats) ·
// driving the configuration window · start-up and the end of the process.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/mode_tables.h"
#include "display/present.h"
#include "frame/frame_service.h"
#include "frame/music.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/windowing.h"
#include "system/config_window.h"
#include "system/entry.h"
#include "system/globals.h"
#include "tools/capture/images.h"
#include "tools/capture/options.h"
#include "tools/capture/outputs.h"
#include "tools/capture/video.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t StepPerReadMicros = 10; // lets the pacing's busy waits end
constexpr double PassesPerSecond = 1000.0 / 30.0;

// --- The run's recorder -------------------------------------------------------

// Which of the five parts a music position and row belongs to.
int PartOf(uint32_t position, uint32_t row) {
    if (position < 5 || (position == 5 && row < 32)) {
        return 0;
    }
    if (position < 7) {
        return 1;
    }
    if (position < 9) {
        return 2;
    }
    if (position < 16) {
        return 3;
    }
    return 4;
}

struct Recorder {
    capture::Options options;
    std::optional<capture::TraceWriter> trace;
    std::unique_ptr<capture::WavWriter> wav;
    std::unique_ptr<capture::VideoEncoder> video;
    std::string videoWav; // the audio the video is muxed with
    bool videoWavIsTemporary = false;

    uint32_t pass = 0; // the pass of the FrameService call in progress or last returned
    bool pending = false;
    uint32_t pendingMs = 0, pendingPosition = 0, pendingRow = 0;
    int pendingDrawn = 0;
    uint64_t pendingHash = 0;

    capture::RgbImage lastVideoFrame;
    bool haveVideoFrame = false;

    Clock::time_point drawStart;
    bool drawing = false;
    std::vector<double> drawMicros[5];
    Clock::time_point runStart = Clock::now();
    uint32_t shownPosition = 0xFFFFFFFF;
    bool progress = isatty(2) != 0;

    bool failed = false;

    void FlushPending() {
        if (pending && trace) {
            trace->Line(pass, pendingMs, pendingPosition, pendingRow, pendingDrawn, pendingHash);
        }
        pending = false;
    }

    void EmitVideoFrame() {
        if (video && haveVideoFrame && !video->AddFrame(lastVideoFrame.bytes.data())) {
            std::fprintf(stderr, "sandglass-capture: ffmpeg stopped taking frames\n");
            video.reset();
            failed = true;
        }
    }

    // Before call `pass`: the pass before it is complete.
    void BeforeFrameService() {
        if (pending) {
            FlushPending();
            EmitVideoFrame();
            ++pass;
        }
        if (options.escapeAt && *options.escapeAt == pass) {
            platform::PostWindowMessage(DemoWindow, platform::MessageId::KeyDown,
                                        platform::KeyEscape, 0);
        }
    }

    void AfterFrameService(int drawn) {
        pending = true;
        pendingMs = TimeNow;
        pendingPosition = MusicStatus.position;
        pendingRow = MusicStatus.row;
        pendingDrawn = drawn;
        pendingHash = 0;
        if (drawn && options.stats) {
            drawing = true;
            drawStart = Clock::now();
        }
        if (progress && MusicStatus.position != shownPosition) {
            shownPosition = MusicStatus.position;
            std::fprintf(stderr, "\rsandglass-capture: position %2u of 22, pass %u", shownPosition,
                         pass);
        }
    }

    bool WantFrame() const {
        return !options.framesDir.empty() && (!options.passes || options.passes->Contains(pass));
    }

    std::string FramePath(const char* extension) const {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05u.%s", pass, extension);
        return (fs::path(options.framesDir) / name).string();
    }

    void Presented(const void* picture) {
        const size_t bytes = size_t(FrameWidth) * FrameHeight * BytesPerPixel(FrameBits);
        pendingHash = capture::Fnv1a64(picture, bytes);
        if (options.raw && WantFrame()) {
            capture::File file = capture::OpenForWriting(FramePath("raw"));
            // Frame pixels are stored little-endian whatever the host.
            std::vector<uint8_t> le(bytes);
            const auto* p = static_cast<const uint8_t*>(picture);
            const int size = BytesPerPixel(FrameBits);
            for (size_t i = 0; i < bytes; i += size) {
                uint32_t v = 0;
                std::memcpy(&v, p + i, size);
                for (int b = 0; b < size; ++b) {
                    le[i + b] = uint8_t(v >> (8 * b));
                }
            }
            if (!file || std::fwrite(le.data(), 1, bytes, file.get()) != bytes) {
                failed = true;
            }
        }
    }

    // The unlock ends a drawn pass's work: drawing, conversion and copy.
    void SurfaceShown(const platform::FrameView& view) {
        if (drawing) {
            const double us =
                std::chrono::duration<double, std::micro>(Clock::now() - drawStart).count();
            drawMicros[PartOf(pendingPosition, pendingRow)].push_back(us);
            drawing = false;
        }
        const bool png = !options.raw && WantFrame();
        if (!png && !video) {
            return;
        }
        const capture::RgbImage image = capture::ToRgb(
            {view.address, view.width, view.height, view.pitch, view.bits, view.rgb555});
        if (png && !capture::WritePng(FramePath("png"), image)) {
            failed = true;
        }
        if (video) {
            lastVideoFrame =
                capture::Scale(image, capture::VideoEncoder::Width, capture::VideoEncoder::Height);
            haveVideoFrame = true;
        }
    }

    void Audio(const int16_t* samples, size_t frames) {
        if (wav) {
            wav->Append(samples, frames);
        }
    }

    static void Percentiles(std::vector<double> v, double* median, double* p99) {
        std::sort(v.begin(), v.end());
        *median = v[v.size() / 2];
        *p99 = v[std::min(v.size() - 1, size_t(v.size() * 0.99))];
    }

    void PrintStats() const {
        static const char* names[5] = {"one", "two", "three", "four", "five"};
        std::fprintf(stderr, "sandglass-capture: drawing and presenting per drawn pass:\n");
        for (int part = 0; part < 5; ++part) {
            if (drawMicros[part].empty()) {
                continue;
            }
            double median = 0, p99 = 0;
            Percentiles(drawMicros[part], &median, &p99);
            std::fprintf(stderr, "  part %-5s %6zu passes  median %8.1f us  99th %8.1f us\n",
                         names[part], drawMicros[part].size(), median, p99);
        }
        const double real = std::chrono::duration<double>(Clock::now() - runStart).count();
        const double shown = (pass + 1) / PassesPerSecond;
        std::fprintf(stderr, "  %u passes, %.1f s of show in %.2f s: %.1f x real time\n", pass + 1,
                     shown, real, real > 0 ? shown / real : 0.0);
    }

    // Ends every output; runs once, from the process end.
    void Finish(int code) {
        if (pending) {
            FlushPending();
            EmitVideoFrame();
        }
        if (progress) {
            std::fputc('\n', stderr);
        }
        if (trace && !trace->Ok()) {
            std::fprintf(stderr, "sandglass-capture: cannot write '%s'\n",
                         options.traceFile.c_str());
            failed = true;
        }
        trace.reset();
        wav.reset();
        if (video) {
            if (!video->Finish(videoWav)) {
                failed = true;
            }
            video.reset();
            if (videoWavIsTemporary) {
                std::remove(videoWav.c_str());
            }
        }
        if (options.stats) {
            PrintStats();
        }
        if (failed) {
            std::fprintf(stderr, "sandglass-capture: some output could not be written (exit %d)\n",
                         code);
        }
    }
};

Recorder* TheRecorder;

void OnBeforeFrameService() {
    TheRecorder->BeforeFrameService();
}
void OnAfterFrameService(int drawn) {
    TheRecorder->AfterFrameService(drawn);
}
void OnPresent(const void* picture) {
    TheRecorder->Presented(picture);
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
        platform::EndProcess(2);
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

int Usage(const std::string& error) {
    std::fprintf(stderr,
                 "sandglass-capture: %s\nusage: sandglass-capture [--data DIR] [--mode TEXT] "
                 "[--trace FILE] [--frames DIR] [--wav FILE] [--video FILE] ... (see --help)\n",
                 error.c_str());
    return 2;
}

std::string Absolute(const std::string& path) {
    return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

} // namespace

int main(int argc, char** argv) {
    static Recorder recorder;
    TheRecorder = &recorder;
    capture::Options& options = recorder.options;
    std::string error;
    switch (capture::ParseOptions(argc, argv, &options, &error)) {
    case capture::ParseResult::Help:
        std::fputs(capture::HelpText(), stdout);
        return 0;
    case capture::ParseResult::UsageError:
        return Usage(error);
    case capture::ParseResult::Run:
        break;
    }
    for (std::string* path :
         {&options.traceFile, &options.framesDir, &options.wavFile, &options.videoFile}) {
        *path = Absolute(*path);
    }
    if (!options.framesDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.framesDir, ec);
        if (ec) {
            std::fprintf(stderr, "sandglass-capture: cannot create '%s': %s\n",
                         options.framesDir.c_str(), ec.message().c_str());
            return 1;
        }
    }
    if (!options.traceFile.empty()) {
        capture::File file = capture::OpenForWriting(options.traceFile);
        if (!file) {
            return 1;
        }
        recorder.trace.emplace(std::move(file));
    }
    if (!options.videoFile.empty()) {
        if (!capture::FfmpegAvailable()) {
            std::fprintf(stderr, "sandglass-capture: --video needs ffmpeg, which is not installed "
                                 "(apt-get install ffmpeg)\n");
            return 1;
        }
        recorder.video =
            std::make_unique<capture::VideoEncoder>(options.videoFile, PassesPerSecond);
        if (!recorder.video->Ok()) {
            return 1;
        }
        recorder.videoWav = options.wavFile;
        if (recorder.videoWav.empty()) {
            recorder.videoWav = options.videoFile + ".audio.wav";
            recorder.videoWavIsTemporary = true;
        }
    }
    const std::string wavPath = !options.wavFile.empty() ? options.wavFile : recorder.videoWav;
    if (!wavPath.empty()) {
        capture::File file = capture::OpenForWriting(wavPath);
        if (!file) {
            return 1;
        }
        recorder.wav =
            std::make_unique<capture::WavWriter>(std::move(file), platform::sound::OfflineRate);
    }
    if (chdir(options.dataDir.c_str()) != 0) {
        std::fprintf(stderr, "sandglass-capture: cannot enter '%s': %s\n", options.dataDir.c_str(),
                     std::strerror(errno));
        return 1;
    }

    // Headless: no window on any screen, message boxes on standard error.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::SetHeadlessDisplay(true);
    platform::SetSurfaceOptions({0, options.rgb555});
    platform::clock::UseVirtualClock({0, StepPerReadMicros, uint64_t(options.drawMs) * 1000});
    platform::sound::UseOfflineOutput(
        {[] { return platform::clock::VirtualTicks(); }, platform::clock::VirtualFrequency,
         [](const int16_t* samples, size_t frames) { TheRecorder->Audio(samples, frames); }});
    platform::SetWaitHook([] { DriveConfigWindow(TheRecorder->options); });
    platform::SetFrameHook(
        [](const platform::FrameView& view) { TheRecorder->SurfaceShown(view); });
    SetFrameServiceObserver(OnBeforeFrameService, OnAfterFrameService);
    SetPresentObserver(OnPresent);
    platform::SetProcessEndHook([](int code) { TheRecorder->Finish(code); });

    const int code = WinMain(nullptr, nullptr, "", 0);
    platform::EndProcess(code);
}
