// Measuring picture against sound: the show's music as the sound library
// renders it offline (the capture's audio, from the play's start, with the
// frame where each row starts), where pieces of a recording stand in it, the
// lower envelope of arrival times, and the spread of a set of offsets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace avsync {

constexpr int Rate = 48000;

struct RowStart {
    uint64_t frame; // from the play's start
    uint32_t position, row;
};

struct Music {
    std::vector<int16_t> samples; // interleaved stereo from the play's start
    std::vector<RowStart> rows;   // in order
    // The row playing at `frame`; null before the first.
    const RowStart* RowAt(uint64_t frame) const;
};

// `seconds` of `moduleFile` from its start at 48 kHz, 8-tap interpolation,
// through the sound library's offline output (every label change to the
// 1 ms piece). Uses and closes the sound library.
Music RenderMusic(const std::string& moduleFile, double seconds);

// Where 100 ms pieces of `recording`, taken every 50 ms and not quiet, stand
// sample for sample in `reference` (both interleaved stereo): recording
// frame `at` is reference frame `at - offset`. A piece with no exact match
// (silence the output inserted, the recording's ends) is left out.
struct Match {
    uint64_t at;
    int64_t offset;
};
std::vector<Match> Align(const std::vector<int16_t>& recording,
                         const std::vector<int16_t>& reference);
// The offset of the match nearest to reference frame `frame`, and how far
// that match is in frames; false when there is none.
bool OffsetNear(const std::vector<Match>& matches, uint64_t frame, int64_t* offset,
                uint64_t* distance);

// The line under every point (x, y) that hugs them best (their lower convex
// hull's edge below the mean x): y = a + b x.
struct Line {
    double a = 0, b = 0;
    double At(double x) const { return a + b * x; }
};
Line LowerEnvelope(const std::vector<std::pair<double, double>>& points);

struct Spread {
    size_t count = 0;
    double median = 0, p5 = 0, p95 = 0;
};
Spread SpreadOf(std::vector<double> values);

} // namespace avsync
