// The page's side of its contract (page.h): the proxied-event pump, the show's
// report to the page, message boxes drawn by the page (web/page.js), the canvas as
// the screen, and the end through exit().
#include "platform/web/page.h"

#include <emscripten/em_asm.h>
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace platform::web {

namespace {

// Written by the browser's thread (Atomics.store), read by the show's.
std::atomic<int32_t> paintDelayUs{0};

struct Report {
    uint32_t frames = 0;
    bool started = false;
    double startMs = 0;    // wall time of the first status read
    double lastLineMs = 0; // wall time of the last console line
    uint32_t position = 0;
    uint32_t row = 0;
};

Report& TheReport() {
    static Report report;
    return report;
}

// The page (web/page.js) writes the console line and keeps the figures.
void Publish(const Report& report, double nowMs) {
    MAIN_THREAD_EM_ASM(
        {
            if (Module["sandglassReport"]) {
                Module["sandglassReport"]($0, $1, $2, $3);
            }
        },
        report.frames, report.position, report.row, nowMs - report.startMs);
}

} // namespace

void LetProxiedEventsIn() {
    emscripten_current_thread_process_queued_calls();
}

void NoteFrameShown() {
    Report& report = TheReport();
    ++report.frames;
    // Queued ahead of the picture itself, so the page learns what each picture shows
    // just before it reaches the canvas, and the time to the browser's next paint
    // after it is measured.
    MAIN_THREAD_ASYNC_EM_ASM(
        {
            if (Module["sandglassFrame"]) {
                Module["sandglassFrame"]($0, $1);
            }
            const handed = performance.now();
            requestAnimationFrame(function(painted) {
                const delays =
                    Module["sandglassPaintDelays"] || (Module["sandglassPaintDelays"] = []);
                delays.push(Math.max(0, painted - handed));
                if (delays.length > 15) {
                    delays.shift();
                }
                const sorted = delays.slice().sort(function(a, b) { return a - b; });
                Atomics.store(HEAP32, $2 >> 2, Math.round(sorted[sorted.length >> 1] * 1000));
            });
        },
        report.position, report.row, &paintDelayUs);
}

int64_t PaintDelayNs() {
    return int64_t(paintDelayUs.load(std::memory_order_relaxed)) * 1000;
}

void NotePlayStatus(const sound::PlayStatus& status) {
    Report& report = TheReport();
    const double now = emscripten_get_now();
    if (!report.started) {
        report.started = true;
        report.startMs = now;
        report.position = status.position;
        report.row = status.row;
        Publish(report, now);
        report.lastLineMs = now;
        return;
    }
    const bool newPosition = status.position != report.position;
    report.position = status.position;
    report.row = status.row;
    if (newPosition || now - report.lastLineMs >= 1000.0) {
        Publish(report, now);
        report.lastLineMs = now;
    }
}

bool ShowPageMessageBox(const char* caption, const char* text) {
    MAIN_THREAD_EM_ASM(
        {
            const caption = UTF8ToString($0);
            const text = UTF8ToString($1);
            console.log(caption + ": " + text);
            if (Module["showMessageBox"]) {
                Module["showMessageBox"](caption, text);
            } else {
                alert(caption + "\n\n" + text);
            }
        },
        caption, text);
    return true;
}

bool ScreenIsTheDesktop() {
    return false;
}

void UseWholeScreen(SDL_Window* /*window*/, bool /*on*/) {}

void FitScreenToMode(SDL_Window* window, int width) {
    SDL_SetWindowSize(window, width, width * 3 / 4);
}

void EndAtOnce(int code) {
    std::exit(code);
}

} // namespace platform::web
