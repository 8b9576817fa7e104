// Runs the show's frame loops without audio or a screen: a scripted music
// status (one given position and row per status read, the last repeated),
// the virtual clock, and a 320x200x16 memory display whose every presented
// picture is recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "framework/frame_service.h"
#include "framework/music.h"
#include "framework/seams.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/sound.h"
#include "tests/display/memory_display.h"
#include "toolkit/pixel.h"

struct Cue {
    uint32_t position;
    uint32_t row;
};

// `count` cues of one position with rows first, first + 1, ...
inline std::vector<Cue> Rows(uint32_t position, uint32_t first, uint32_t count) {
    std::vector<Cue> cues;
    for (uint32_t i = 0; i < count; ++i) {
        cues.push_back({position, first + i});
    }
    return cues;
}

inline std::vector<Cue> operator+(std::vector<Cue> a, const std::vector<Cue>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Presented {
    Cue cue; // the status of the last read before presenting
    std::vector<uint16_t> pixels;
};

class ShowHarness {
public:
    // `frameCostMs` is added to the virtual clock per presented frame: above
    // 30 it makes the passes after a drawn one late, so they skip drawing.
    explicit ShowHarness(std::vector<Cue> script, uint64_t frameCostMs = 0)
        : ShowHarness(
              [script = std::move(script)](int reads) {
                  return script[std::min<size_t>(static_cast<size_t>(reads), script.size() - 1)];
              },
              frameCostMs) {}

    // The cue of each read from `source`, given the number of reads so far.
    ShowHarness(std::function<Cue(int)> source, uint64_t frameCostMs)
        : display_(0, 2, 0, false, 0), source_(std::move(source)) {
        namespace clock = platform::clock;
        clock::UseVirtualClock({1'000'000, 10, frameCostMs * 1000});
        StartTiming(33);
        FrameInterval = 30;
        platform::sound::SetScriptedStatus([this] { return Next(); });
        platform::SetFrameHook([this](const platform::FrameView& view) {
            if (presented.size() >= MaxPresented) {
                return; // a part that does not end: Next() stops it
            }
            Presented shot{last_, std::vector<uint16_t>(FramePixelCount)};
            for (int y = 0; y < FrameRowCount; ++y) {
                const auto* row = reinterpret_cast<const uint16_t*>(view.address + y * view.pitch);
                std::copy(row, row + FrameRowPixels, shot.pixels.begin() + y * FrameRowPixels);
            }
            presented.push_back(std::move(shot));
        });
    }
    ~ShowHarness() { ResetSeams(); }
    ShowHarness(const ShowHarness&) = delete;
    ShowHarness& operator=(const ShowHarness&) = delete;

    uint16_t* Frame() const { return static_cast<uint16_t*>(FrameBuffer); }
    uint16_t* Second() const { return static_cast<uint16_t*>(SecondFrameBuffer); }

    // Runs before every status read, with the number of reads so far.
    std::function<void(int)> onRead;
    std::vector<Presented> presented;
    int reads = 0;

    // Far above what any part's test presents or reads (128 KB a frame).
    static constexpr size_t MaxPresented = 2000;
    static constexpr int MaxReads = 1'000'000;

private:
    platform::sound::PlayStatus Next() {
        if (presented.size() >= MaxPresented || reads >= MaxReads) {
            // No part runs this long: its end condition is broken. Stop before
            // the frames kept grow without bound.
            std::fprintf(stderr,
                         "show harness: %d reads and %zu frames and the part has not ended\n",
                         reads, presented.size());
            std::abort();
        }
        if (onRead) {
            onRead(reads);
        }
        const Cue cue = source_(reads);
        ++reads;
        last_ = cue;
        return platform::sound::PlayStatus{cue.position, 0, cue.row, 0, 0};
    }

    MemoryDisplay display_;
    std::function<Cue(int)> source_;
    Cue last_{};
};
