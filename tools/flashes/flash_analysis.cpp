// The flash analysis: per-pixel runs of change, fields over summed-area
// tables, and the count of alternating transitions within a second.
#include "tools/flashes/flash_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace flashes {

namespace {

// sRGB to linear light, for the 5- and 6-bit channels of RGB565.
struct Linear {
    std::array<float, 32> five{};
    std::array<float, 64> six{};
    Linear() {
        auto lin = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        for (int i = 0; i < 32; ++i) {
            // Dividing by 31, and by 63 for green, maps the highest code to exactly 1.0. Green 32
            // is 0.508 encoded and about 0.22 in linear light.
            five[size_t(i)] = float(lin(i / 31.0));
        }
        for (int i = 0; i < 64; ++i) {
            six[size_t(i)] = float(lin(i / 63.0));
        }
    }
};

const Linear& Table() {
    static const Linear table;
    return table;
}

constexpr float LuminanceStep = 0.1f; // of the maximum, 1.0
// The darker end of a luminance change must lie below this: 0.85 to 1.0 does not count, 0.7 to
// 0.85 does.
constexpr float DarkerBelow = 0.8f;
// On the scale that Add uses, where pure full red is 320; the change must exceed this, not just
// reach it.
constexpr float RedStep = 20.0f;

} // namespace

Analysis::Analysis(int width, int height, const Settings& settings)
    : width_(width), height_(height), settings_(settings) {
    const size_t n = size_t(width) * size_t(height);
    for (int k = 0; k < 2; ++k) {
        runs_[k].assign(n, Run{});
        eventAt_[k].assign(n, 0);
        eventSign_[k].assign(n, 0);
        // Fields start every `stride` pixels: a width of 320 with fields of 100 and a stride of 20
        // gives 12 across. A picture smaller than a field still gets one, which Measure clips to
        // the picture.
        const int across = std::max(1, (width - settings.fieldWidth) / settings.stride + 1);
        const int down = std::max(1, (height - settings.fieldHeight) / settings.stride + 1);
        fields_[k].assign(size_t(across) * size_t(down), Field{});
    }
    // The extra row and column stay 0, so a field at the top or left edge needs no special case.
    sums_.assign(size_t(width + 1) * size_t(height + 1), 0);
    otherSums_ = sums_;
}

// Follows one pixel's run of change in one direction and records an event once the run has grown
// enough. Small steps add up: luminance 0.2, 0.25, 0.32 counts at the third picture, 0.12 from the
// turn. Further rise adds nothing until the direction reverses; an equal value does not end the
// run.
void Analysis::Step(int kind, size_t pixel, float value, bool saturated, float threshold) {
    Run& r = runs_[kind][pixel];
    if (pictures_ == 0) {
        r.current = r.turn = value;
        r.turnSaturated = r.turnSaturatedNow = saturated;
        return;
    }
    const int8_t way = value > r.current ? 1 : value < r.current ? -1 : 0;
    if (way != 0 && way != r.direction) { // a turn: a new run starts where the last one ended
        if (r.direction != 0) {
            r.turn = r.current;
            // turnSaturatedNow still belongs to the previous picture here, which is where the new
            // run starts, so this must come before it is overwritten below.
            r.turnSaturated = r.turnSaturatedNow;
        }
        r.direction = way;
        r.counted = false;
    }
    r.current = value;
    r.turnSaturatedNow = saturated;
    if (r.counted || r.direction == 0) {
        return;
    }
    const float change = std::fabs(r.current - r.turn);
    const bool counts = kind == 0 ? change >= threshold && std::min(r.current, r.turn) < DarkerBelow
                                  : change > threshold && (saturated || r.turnSaturated);
    if (counts) {
        r.counted = true;
        // pictures_ does not include the current picture yet, so numbering starts at 1 and 0 is
        // left to mean no event.
        eventAt_[kind][pixel] = uint32_t(pictures_ + 1);
        eventSign_[kind][pixel] = r.direction;
    }
}

// Expects width times height pixels in rows without padding, and times that do not go back,
// because Measure subtracts them unsigned.
void Analysis::Add(uint32_t ms, const uint16_t* pixels) {
    const Linear& t = Table();
    const size_t n = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t p = pixels[i];
        const float r = t.five[p >> 11], g = t.six[(p >> 5) & 63], b = t.five[p & 31];
        const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        const float sum = r + g + b;
        // The test of the sum keeps black from dividing by zero.
        const bool saturated = sum > 0 && r / sum >= 0.8f;
        const float red = std::max(0.0f, r - g - b) * 320.0f;
        Step(0, i, luminance, false, LuminanceStep);
        Step(1, i, red, saturated, RedStep);
    }
    if (pictures_ > 0) {
        Measure(0, ms);
        Measure(1, ms);
    }
    // Step and Sum both take pictures_ + 1 as the current picture's number, so the count may only
    // move after them.
    ++pictures_;
}

// A summed-area table of the pixels whose transition in direction `sign`
// came with this picture or the last one.
void Analysis::Sum(int kind, int8_t sign, std::vector<int32_t>& sums) const {
    const uint32_t now = uint32_t(pictures_ + 1);
    const int w = width_, h = height_;
    for (int y = 0; y < h; ++y) {
        int32_t row = 0;
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const uint32_t at = eventAt_[kind][i];
            // At picture 7, events of pictures 6 and 7 count, so a change whose pixels cross the
            // threshold over two neighbouring pictures still gathers its full area.
            row += at != 0 && at + 1 >= now && eventSign_[kind][i] == sign ? 1 : 0;
            sums[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)] =
                sums[size_t(y) * size_t(w + 1) + size_t(x + 1)] + row;
        }
    }
}

void Analysis::Measure(int kind, uint32_t ms) {
    const int w = width_, h = height_;
    const int64_t fieldArea = int64_t(settings_.fieldWidth) * settings_.fieldHeight;
    // Taken from the full field size, even for a field clipped by the picture's edge. A field of
    // 10000 pixels at a fraction of 0.25 needs 2500.
    const int64_t needed = int64_t(std::ceil(double(fieldArea) * settings_.areaFraction));
    const int across = std::max(1, (w - settings_.fieldWidth) / settings_.stride + 1);
    Sum(kind, 1, sums_);
    Sum(kind, -1, otherSums_);
    for (size_t f = 0; f < fields_[kind].size(); ++f) {
        // Fields are numbered row by row: with 12 across and a stride of 20, field 14 lies at x
        // 40, y 20.
        const int fx = int(f % size_t(across)) * settings_.stride;
        const int fy = int(f / size_t(across)) * settings_.stride;
        const int x1 = std::min(w, fx + settings_.fieldWidth);
        const int y1 = std::min(h, fy + settings_.fieldHeight);
        auto area = [&](const std::vector<int32_t>& t) {
            auto at = [&](int x, int y) {
                return int64_t(t[size_t(y) * size_t(w + 1) + size_t(x)]);
            };
            return at(x1, y1) - at(fx, y1) - at(x1, fy) + at(fx, fy);
        };
        // The field changes one way when that way's pixels outnumber the
        // others' by the area: a texture sliding past (as many pixels
        // brightening as darkening) moves, it does not flash.
        const int64_t net = area(sums_) - area(otherSums_);
        const int8_t sign = net >= needed ? 1 : net <= -needed ? -1 : 0;
        Field& field = fields_[kind][f];
        // A quiet picture leaves `last` alone, so brightening, a pause and more brightening make
        // one transition; only the opposite sign adds another.
        if (sign == 0 || field.last == sign) {
            continue; // too small, or the same transition still going on
        }
        field.last = sign;
        field.at.push_back(ms);
        // The window is shorter than a full second: at 1500 ms an entry of 500 is dropped and one
        // of 501 stays. The entry just added has a difference of 0, so the list keeps at least
        // one.
        while (!field.at.empty() && ms - field.at.front() >= 1000) {
            field.at.erase(field.at.begin());
        }
        const int count = int(field.at.size());
        most_[kind] = std::max(most_[kind], count);
        if (count > settings_.transitionsPerSecond) {
            // Every further transition above the limit adds another finding, from each field
            // concerned; Findings joins them.
            raw_.push_back(Finding{kind == 0 ? Kind::General : Kind::Red, field.at.front(), ms,
                                   count, fx, fy});
        }
    }
}

std::vector<Finding> Analysis::Findings() const {
    std::vector<Finding> sorted = raw_;
    // Sorting by kind and then by start puts findings that can be joined next to each other, so
    // one pass is enough.
    std::sort(sorted.begin(), sorted.end(), [](const Finding& a, const Finding& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.fromMs < b.fromMs;
    });
    std::vector<Finding> joined;
    for (const Finding& f : sorted) {
        // Findings at most a second apart become one: 0 to 900 ms and 1800 to 2500 ms give 0 to
        // 2500.
        if (!joined.empty() && joined.back().kind == f.kind &&
            f.fromMs <= joined.back().toMs + 1000) {
            Finding& last = joined.back();
            last.toMs = std::max(last.toMs, f.toMs);
            // The position follows the field with the highest count; on a tie the earlier one
            // stays.
            if (f.transitions > last.transitions) {
                last.transitions = f.transitions;
                last.x = f.x;
                last.y = f.y;
            }
            continue;
        }
        joined.push_back(f);
    }
    return joined;
}

// Tenths are cut off, not rounded: 1999 gives "1.9 s".
std::string Seconds(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u s", ms / 1000, (ms % 1000) / 100);
    return text;
}

} // namespace flashes
