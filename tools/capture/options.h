// The capture program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/options.h"

namespace capture {

// Inclusive ranges of pass numbers, e.g. "0-99,500,1000-1010".
class PassList {
public:
    // Parses `text`; returns nullopt (and sets `error`) on a malformed list.
    static std::optional<PassList> Parse(const std::string& text, std::string* error);
    // True when no list was given or `pass` lies in one of its ranges.
    bool Contains(uint32_t pass) const;

private:
    std::vector<std::pair<uint32_t, uint32_t>> ranges_;
};

// Where an excerpt begins or ends: a pass, or a time of the show in
// microseconds from its start (the first sample of its audio).
struct ShowPoint {
    bool isPass = false;
    uint32_t pass = 0;
    uint64_t micros = 0;
    // "1200" (a pass), "83.5s", "1:23.5" (times); nullopt when malformed.
    static std::optional<ShowPoint> Parse(const std::string& text);
    // Both kinds on one scale, a pass at its place on the frame service's
    // 30 ms grid: where an excerpt from here begins, and where one until
    // here ends (a pass: after its picture, at the next pass).
    uint64_t StartMicros() const;
    uint64_t EndMicros() const;
    // As the user wrote it, for messages: "1200", "1:23.500".
    std::string Text() const;
};

inline constexpr uint64_t PassMicros = 30000;
inline constexpr uint32_t MaxDrawMs = 1000;

// "2:48.960", a time of the show for messages.
std::string ShowTime(uint64_t micros);

// x264's presets, fastest first, and the preset and quality taken by
// default: measured so that the whole show's video takes at most two minutes
// on four cores with SSIM 0.99 against a lossless encode of the same frames
// (README: "Capturing the show").
inline constexpr const char* Presets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                          "fast",      "medium",    "slow",     "slower",
                                          "veryslow",  "placebo"};
inline constexpr const char* DefaultPreset = "superfast";
inline constexpr uint32_t DefaultCrf = 13;

struct Options {
    std::string dataDir; // empty: the current folder, else the installed data
    std::string mode = "320x200x16";
    bool rgb555 = false;
    bool mmx = false;
    std::string traceFile;
    std::string framesDir;
    std::string windowFile; // the configuration window as PNG, just before GO!
    std::optional<PassList> passes;
    bool raw = false;
    std::string wavFile;
    std::string videoFile;
    uint32_t fps = 60;
    int videoWidth = 1440;
    int videoHeight = 1080;
    uint32_t crf = DefaultCrf;
    std::string preset = DefaultPreset;
    bool lossless = false; // RGB frames that decode to exactly the pictures
    bool youtube = false;  // YouTube's recommended upload settings
    std::optional<ShowPoint> from;
    std::optional<ShowPoint> until;
    uint32_t drawMs = 0;
    std::optional<uint32_t> escapeAt;
    bool stats = false;
};

using ParseResult = tools::Parsed;

// Fills `options` from argv. On UsageError `error` says what was wrong.
ParseResult ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The usage error of an excerpt that begins at or past `showEndMicros`, the
// show's length; empty when there is none.
std::string ExcerptPastTheEnd(const Options& options, uint64_t showEndMicros);

// The program's name, synopsis and purpose for --help and --version.
extern const tools::ToolInfo Tool;

// The --help text after the usage line and the purpose.
std::string HelpText();

} // namespace capture
