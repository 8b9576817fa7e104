// Measuring picture against sound: the reference music, alignment, envelope, spread.
#include "tests/program/av_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/sound.h"
#include "platform/sound_setup.h"

namespace avsync {

namespace snd = platform::sound;

// Binary search, so rows must stay sorted by frame. It finds the first row that starts after
// `frame` and steps back one: with rows at 0 and 5760, frame 5759 gives the first and frame 5760
// already the second.
const RowStart* Music::RowAt(uint64_t frame) const {
    const auto after = std::upper_bound(rows.begin(), rows.end(), frame,
                                        [](uint64_t f, const RowStart& r) { return f < r.frame; });
    return after == rows.begin() ? nullptr : &*(after - 1);
}

Music RenderMusic(const std::string& moduleFile, double seconds) {
    Music music;
    snd::SetSoundSetup(snd::DefaultSoundSetup()); // 8-tap, as the show under test plays it
    snd::UseOfflineOutput();
    snd::Startup();
    if (snd::Init() != 1) {
        return music;
    }
    snd::Module* module = snd::LoadModule(moduleFile.c_str());
    snd::StartBackgroundPlay(0);
    const snd::PlayHandle handle = snd::PlayModule(module, false);
    const size_t piece = Rate / 1000; // labels change only between 1 ms pieces
    // Rounded down to whole pieces, so that the last render ends exactly at the buffer's end:
    // 0.0105 s is 504 frames and becomes 480.
    const size_t frames = size_t(seconds * Rate) / piece * piece;
    music.samples.resize(2 * frames);
    // Without a handle nothing is rendered and rows stays empty, as after a failed Init, so
    // callers test rows; samples has its full length here, all zero.
    for (size_t f = 0; handle != 0 && f < frames; f += piece) {
        snd::PlayStatus status{};
        snd::GetPlayStatus(handle, &status); // the row of the next frame, exactly
        if (music.rows.empty() || music.rows.back().position != status.position ||
            music.rows.back().row != status.row) {
            music.rows.push_back({f, status.position, status.row});
        }
        snd::RenderOffline(music.samples.data() + 2 * f, piece);
    }
    snd::StopBackgroundPlay();
    snd::FreeModule(module);
    snd::Close();
    return music;
}

namespace {

constexpr size_t Piece = Rate / 10; // 100 ms
constexpr size_t Step = Rate / 20;  // 50 ms
constexpr int Quiet = 256;          // below this peak a piece matches too easily
constexpr int64_t Near = Rate / 2;  // where an underrun may have moved the piece

// Packs both channels into one comparable key. The uint16_t casts keep a negative left sample from
// sign-extending over the right one: left -1, right 2 gives 0x0002FFFF.
uint32_t FrameAt(const std::vector<int16_t>& v, size_t frame) {
    return uint32_t(uint16_t(v[2 * frame])) | uint32_t(uint16_t(v[2 * frame + 1])) << 16;
}

} // namespace

std::vector<Match> Align(const std::vector<int16_t>& recording,
                         const std::vector<int16_t>& reference) {
    std::vector<Match> matches;
    const size_t recFrames = recording.size() / 2, refFrames = reference.size() / 2;
    const auto same = [&](size_t at, int64_t start) {
        // The sign test must come first, as a negative start would wrap to a huge size_t.
        return start >= 0 && size_t(start) + Piece <= refFrames &&
               std::memcmp(&recording[2 * at], &reference[2 * size_t(start)],
                           Piece * 2 * sizeof(int16_t)) == 0;
    };
    std::optional<int64_t> offset;
    for (size_t at = 0; at + Piece <= recFrames; at += Step) {
        size_t loud = SIZE_MAX;
        for (size_t i = at; i < at + Piece && loud == SIZE_MAX; ++i) {
            if (std::abs(recording[2 * i]) >= Quiet || std::abs(recording[2 * i + 1]) >= Quiet) {
                loud = i;
            }
        }
        if (loud == SIZE_MAX) {
            continue;
        }
        // While the stream runs without a gap the last offset still holds, and one comparison
        // replaces the search.
        if (offset && same(at, int64_t(at) - *offset)) {
            matches.push_back({at, *offset});
            continue;
        }
        // Every reference frame equal to the piece's first loud one: near
        // where it was, or anywhere before the first match, earliest first.
        const int64_t lead = int64_t(loud - at);
        int64_t from = 0, to = int64_t(refFrames);
        if (offset) {
            // The loud frame is expected at loud - offset. With loud 48010 and offset 1000 that is
            // 47010, and the search covers 23010 up to, not including, 71010. A piece that finds
            // nothing leaves the offset alone, so the next one searches around the last match.
            from = std::max<int64_t>(0, int64_t(loud) - *offset - Near);
            to = std::min<int64_t>(to, int64_t(loud) - *offset + Near);
        }
        const uint32_t key = FrameAt(recording, loud);
        for (int64_t w = from; w < to; ++w) {
            // The one-frame key spares most full comparisons. w is where the loud frame would
            // stand, so the piece itself starts lead frames earlier.
            if (FrameAt(reference, size_t(w)) == key && same(at, w - lead)) {
                offset = int64_t(at) - (w - lead);
                matches.push_back({at, *offset});
                break;
            }
        }
    }
    return matches;
}

// Distance is measured to where a matched piece starts in the reference. On a tie the earlier
// match stays; without matches both outputs are left unwritten.
bool OffsetNear(const std::vector<Match>& matches, uint64_t frame, int64_t* offset,
                uint64_t* distance) {
    bool found = false;
    for (const Match& m : matches) {
        const int64_t start = int64_t(m.at) - m.offset;
        const uint64_t d = uint64_t(std::llabs(start - int64_t(frame)));
        if (!found || d < *distance) {
            found = true;
            *distance = d;
            *offset = m.offset;
        }
    }
    return found;
}

// One pass builds the hull, so x must rise from point to point; equal x could leave a vertical
// edge and a zero divisor in the slope.
Line LowerEnvelope(const std::vector<std::pair<double, double>>& points) {
    std::vector<std::pair<double, double>> hull;
    double meanX = 0;
    for (const auto& p : points) {
        meanX += p.first;
        // Keeps the hull turning left: drops a point above the line from its neighbours.
        while (hull.size() >= 2) {
            const auto& o = hull[hull.size() - 2];
            const auto& a = hull.back();
            const double cross = (a.first - o.first) * (p.second - o.second) -
                                 (a.second - o.second) * (p.first - o.first);
            // For o (0,0), a (1,2) and p (2,2) cross is -2, so a lies above the line from o to p
            // and goes. Points exactly on the line go too.
            if (cross > 0) {
                break;
            }
            hull.pop_back();
        }
        hull.push_back(p);
    }
    Line line;
    if (hull.empty()) {
        return line;
    }
    meanX /= double(points.size());
    // Stands for a single point only: a flat line through it.
    line.a = hull.front().second;
    for (size_t i = 0; i + 1 < hull.size(); ++i) {
        // A line's mean height over the points is its height at the mean x, so the edge there has
        // the smallest total gap. The last edge is taken if rounding puts the mean past the hull's
        // end.
        if (hull[i + 1].first >= meanX || i + 2 == hull.size()) {
            line.b = (hull[i + 1].second - hull[i].second) / (hull[i + 1].first - hull[i].first);
            line.a = hull[i].second - line.b * hull[i].first;
            break;
        }
    }
    return line;
}

Spread SpreadOf(std::vector<double> values) {
    Spread s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const double last = double(values.size() - 1);
    s.median = values[values.size() / 2];
    // Both percentiles round outwards, to values that occur: of 11 values, p5 is the smallest and
    // p95 the largest. An even count takes the upper middle value as its median.
    s.p5 = values[size_t(std::floor(0.05 * last))];
    s.p95 = values[size_t(std::ceil(0.95 * last))];
    return s;
}

} // namespace avsync
