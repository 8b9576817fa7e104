// When a picture reaches the screen: the schedule, the drawing times and the
// timeline file.
#include "framework/screen_timing.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/frame_service.h"
#include "framework/music.h"
#include "platform/clock.h"
#include "platform/display_driver.h"

namespace {

// Enough drawings to ride over one slow picture, few enough to follow a part
// whose pictures cost more.
constexpr size_t DrawSamples = 15;

struct ScreenTiming {
    uint32_t passes = 0; // frame-service calls so far
    bool slotOpen = false;
    double slotMs = 0; // the whole millisecond at which the last slot opened
    std::array<int64_t, DrawSamples> drawNs{};
    size_t drawCount = 0;

    bool timelineChecked = false;
    std::FILE* timeline = nullptr;
};

ScreenTiming& State() {
    static ScreenTiming state;
    return state;
}

double NowMs() {
    return double(platform::clock::PeekCounter()) * MsPerTick;
}

int64_t UsualDrawNs(const ScreenTiming& t) {
    const size_t n = std::min(t.drawCount, DrawSamples);
    if (n == 0) {
        return 0;
    }
    std::array<int64_t, DrawSamples> sorted = t.drawNs;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    return sorted[n / 2];
}

// The wait for the next slot in ms, as FrameService would decide now: until
// the whole millisecond at which its clock reaches the slot.
double MsUntilSlot() {
    const double nowMs = NowMs();
    const double whole = std::floor(nowMs);
    const uint32_t elapsed = uint32_t(uint64_t(whole)) - LastFrameTime;
    const double exact = double(elapsed) + (nowMs - whole);
    const uint32_t interval = FrameInterval;
    if (elapsed <= interval) {
        return double(interval) - exact;
    }
    const uint32_t calls = LateCalls + 1;
    if (calls == 0 || elapsed / calls > interval) {
        return 0; // this pass is skipped; a later read draws
    }
    return double(calls) * double(interval) - exact;
}

void WriteTimeline(ScreenTiming& t) {
    if (!t.timelineChecked) {
        t.timelineChecked = true;
        const char* path = std::getenv("SANDGLASS_TIMELINE");
        if (path != nullptr && *path != '\0') {
            t.timeline = std::fopen(path, "w");
            if (t.timeline == nullptr) {
                std::fprintf(stderr, "sandglass: SANDGLASS_TIMELINE: cannot write '%s': %s\n", path,
                             std::strerror(errno));
            } else {
                std::fputs("monotonic_ns,pass,position,row\n", t.timeline);
            }
        }
    }
    if (t.timeline == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // A line at a time: the process may end at any moment, without flushing.
    std::fprintf(t.timeline, "%lld,%u,%u,%u\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, t.passes - 1,
                 MusicStatus.position, MusicStatus.row);
    if (std::fflush(t.timeline) != 0) {
        std::fprintf(stderr, "sandglass: SANDGLASS_TIMELINE: cannot write: %s\n",
                     std::strerror(errno));
        std::fclose(t.timeline);
        t.timeline = nullptr;
    }
}

} // namespace

int64_t NsUntilShown() {
    if (FrameInterval == 0 || MsPerTick == 0) {
        return 0;
    }
    const double wait = std::max(0.0, MsUntilSlot());
    return int64_t(wait * 1e6) + UsualDrawNs(State()) + platform::ScreenDelayNs();
}

void NoteFramePass() {
    ++State().passes;
}

void NoteFrameSlot() {
    ScreenTiming& t = State();
    t.slotOpen = true;
    // LastFrameTime is that millisecond, truncated; the drawing counts from it.
    t.slotMs = std::floor(NowMs());
}

void NoteFrameShown(bool shown) {
    ScreenTiming& t = State();
    if (t.slotOpen) {
        t.slotOpen = false;
        const double drawMs = std::max(0.0, NowMs() - t.slotMs);
        t.drawNs[t.drawCount++ % DrawSamples] = int64_t(drawMs * 1e6);
    }
    if (shown) {
        WriteTimeline(t);
    }
}

void ResetScreenTiming() {
    ScreenTiming& t = State();
    if (t.timeline != nullptr) {
        std::fclose(t.timeline);
    }
    t = ScreenTiming{};
}
