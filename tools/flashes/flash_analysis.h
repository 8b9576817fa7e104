// Flashes in a sequence of pictures, by the general and red flash thresholds
// of the Web Content Accessibility Guidelines (success criterion 2.3.1):
//   general flash  a pair of opposing changes in relative luminance of 0.1 or
//                  more, where the darker state is below 0.8;
//   red flash      a pair of opposing changes in (R - G - B) x 320 (negative
//                  values taken as 0) of more than 20, where a state is
//                  saturated red, R / (R + G + B) >= 0.8 (R, G, B linear);
//   area           a flash counts where the pixels changing together cover
//                  25 % or more of a 10-degree visual field (341 x 256 of a
//                  1024 x 768 screen) anywhere on the picture;
//   limit          no more than three flashes in any one second.
// Each pixel follows its own changes: a transition is a run in one direction
// that reaches the threshold, however many pictures it takes. A field (every
// place on a grid of `stride` pixels) makes a transition when the pixels that
// made one in one direction within the last two pictures outnumber those that
// made one the other way by the area (a texture that slides past brightens
// as many pixels as it darkens: it moves, it does not flash); a flash is two
// opposing transitions, so more than six alternating transitions within a
// second exceed the limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flashes {

struct Settings {
    int fieldWidth = 107; // a 10-degree field in picture pixels (320x240 mode on 4:3)
    int fieldHeight = 80;
    int stride = 8;
    double areaFraction = 0.25;
    int transitionsPerSecond = 6; // three flashes
};

enum class Kind { General, Red };

// A stretch of the show where some field flashed more than the limit.
struct Finding {
    Kind kind;
    uint32_t fromMs, toMs; // the seconds that exceed, from the first to the last transition
    int transitions;       // the most within one second
    int x, y;              // a field where that was (its top left corner, picture pixels)
};

class Analysis {
public:
    Analysis(int width, int height, const Settings& settings);
    // The picture on screen from `ms` on: width x height RGB565 pixels.
    void Add(uint32_t ms, const uint16_t* pixels);
    // What exceeds the limit, in time order, stretches closer than a second joined.
    std::vector<Finding> Findings() const;
    // The most transitions within one second of any field, of each kind.
    int MostTransitions(Kind kind) const { return most_[kind == Kind::Red ? 1 : 0]; }
    size_t Pictures() const { return pictures_; }

private:
    struct Run { // one pixel's changes in one measure
        float current = 0, turn = 0;
        bool turnSaturated = false, turnSaturatedNow = false;
        int8_t direction = 0;
        bool counted = false;
    };
    struct Field {
        int8_t last = 0;          // the direction of its last transition
        std::vector<uint32_t> at; // the times of its alternating transitions, last second
    };
    void Step(int kind, size_t pixel, float value, bool saturated, float threshold);
    void Measure(int kind, uint32_t ms);
    void Sum(int kind, int8_t sign, std::vector<int32_t>& sums) const;

    int width_, height_;
    Settings settings_;
    size_t pictures_ = 0;
    std::vector<Run> runs_[2];
    std::vector<uint32_t> eventAt_[2]; // picture index + 1 of the pixel's last transition
    std::vector<int8_t> eventSign_[2];
    std::vector<Field> fields_[2];
    std::vector<int32_t> sums_, otherSums_; // summed-area tables, (width + 1) x (height + 1)
    int most_[2] = {0, 0};
    std::vector<Finding> raw_;
};

// "71.2 s" style time.
std::string Seconds(uint32_t ms);

} // namespace flashes
