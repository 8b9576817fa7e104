// Parsing of the capture program's options.
#include "tools/capture/options.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace capture {

namespace {

bool ParseNumber(std::string_view text, uint32_t* value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A decimal number of seconds, "83" or "83.25", in microseconds.
bool ParseSeconds(std::string_view text, uint64_t* micros) {
    const size_t dot = text.find('.');
    uint32_t whole = 0;
    if (!ParseNumber(text.substr(0, dot), &whole)) {
        return false;
    }
    uint64_t fraction = 0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = text.substr(dot + 1);
        if (digits.empty() || digits.size() > 6) {
            return false;
        }
        uint32_t value = 0;
        if (!ParseNumber(digits, &value)) {
            return false;
        }
        fraction = value;
        for (size_t i = digits.size(); i < 6; ++i) {
            fraction *= 10;
        }
    }
    *micros = uint64_t(whole) * 1000000 + fraction;
    return true;
}

} // namespace

std::optional<ShowPoint> ShowPoint::Parse(const std::string& text) {
    ShowPoint point;
    std::string_view rest = text;
    uint32_t pass = 0;
    if (ParseNumber(rest, &pass)) {
        point.isPass = true;
        point.pass = pass;
        return point;
    }
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
        uint32_t minutes = 0;
        const std::string_view seconds = rest.substr(colon + 1);
        // Seconds after a colon are two digits, as on a clock: 1:05, 1:05.5.
        if (!ParseNumber(rest.substr(0, colon), &minutes) || seconds.size() < 2 ||
            seconds[0] > '5' || !ParseSeconds(seconds, &point.micros) ||
            (seconds.size() > 2 && seconds[2] != '.')) {
            return std::nullopt;
        }
        point.micros += uint64_t(minutes) * 60000000;
        return point;
    }
    if (rest.size() > 1 && rest.back() == 's' &&
        ParseSeconds(rest.substr(0, rest.size() - 1), &point.micros)) {
        return point;
    }
    return std::nullopt;
}

uint64_t ShowPoint::StartMicros() const {
    return isPass ? uint64_t(pass) * PassMicros : micros;
}

uint64_t ShowPoint::EndMicros() const {
    return isPass ? (uint64_t(pass) + 1) * PassMicros : micros;
}

std::string ShowPoint::Text() const {
    return isPass ? std::to_string(pass) : ShowTime(micros);
}

std::string ShowTime(uint64_t micros) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02u.%03u",
                  static_cast<unsigned long long>(micros / 60000000),
                  unsigned(micros / 1000000 % 60), unsigned(micros / 1000 % 1000));
    return text;
}

std::string ExcerptPastTheEnd(const Options& options, uint64_t showEndMicros) {
    if (options.from && options.from->StartMicros() >= showEndMicros) {
        return "--from " + options.from->Text() + " lies past the show's end at " +
               ShowTime(showEndMicros) + " (pass " +
               std::to_string(showEndMicros / PassMicros) + ")";
    }
    return {};
}

std::optional<PassList> PassList::Parse(const std::string& text, std::string* error) {
    PassList list;
    std::string_view rest = text;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        uint32_t first = 0, last = 0;
        const bool ok = dash == std::string_view::npos
                            ? ParseNumber(item, &first) && ((last = first), true)
                            : ParseNumber(item.substr(0, dash), &first) &&
                                  ParseNumber(item.substr(dash + 1), &last) && first <= last;
        if (!ok) {
            *error = "bad pass range '" + std::string(item) + "' in '" + text + "'";
            return std::nullopt;
        }
        list.ranges_.emplace_back(first, last);
        if (comma == std::string_view::npos) {
            return list;
        }
        rest.remove_prefix(comma + 1);
    }
}

bool PassList::Contains(uint32_t pass) const {
    for (const auto& [first, last] : ranges_) {
        if (pass >= first && pass <= last) {
            return true;
        }
    }
    return false;
}

const tools::ToolInfo Tool = {
    "sandglass-capture", "[OPTION...]",
    "Runs the whole show on a virtual clock and writes what it shows and plays."};

const char* HelpText() {
    return R"(It runs as fast as the machine allows. The same inputs give the same bytes.

Exit code: 0 when the show ran to its end (or to --escape-at) and every
output was written; 1 when an output could not be written (its partial file
is removed) or the show ended with a failure box; 2 for bad options. The
show's own exit code (1 at its end, 0 after Escape) is printed by --stats.

  --data DIR        folder with sandglas.xm and sandglas.dat (default: the
                    current folder when it holds them, else the installed
                    demo folder); data that cannot be opened for update is
                    used through a private temporary copy
  --mode TEXT       a mode of the mode list (default: 320x200x16), e.g.
                    "640x400x16" or "640x480x16 interlaced"
  --rgb555          16-bit surfaces are 5-5-5 instead of 5-6-5
  --mmx             tick "Use MMX" in the configuration window
  --trace FILE      CSV, one line per frame-service call:
                    pass,ms,position,row,drawn,hash (hash: FNV-1a 64 of
                    the picture handed to the presentation, empty when the
                    pass did not draw)
  --frames DIR      each presented surface as DIR/frame-PPPPP.png
  --passes LIST     only these passes, e.g. 0-99,500,1000-1010
  --raw             write the picture handed to the presentation as raw
                    little-endian bytes, DIR/frame-PPPPP.raw, not PNG
  --wav FILE        the run's audio: 48000 Hz, 16-bit stereo
  --video FILE.mp4  an MP4 through ffmpeg (when installed), H.264 and AAC,
                    its index at the front for streaming: each video frame
                    is the picture on screen at that instant
  --fps N           video frames per second (default 60)
  --size WxH        video size, even numbers (default 1440x1080): the 4:3
                    picture centred, repeated by whole numbers, then
                    smoothed to fit
  --crf N           H.264 quality, 0 (lossless) to 51 (default 18)
  --from POINT      the video and the WAV begin there; POINT is a pass
                    (1200) or a time of the show (83.5s, 1:23.5); to
                    compare the two, a pass stands for 30 ms of the show
  --until POINT     ... and end there (a pass: after that pass's picture);
                    past the show's end, the excerpt runs to the end
  --draw-ms MS      virtual time spent per presented frame, 0 to 1000
                    (default 0)
  --escape-at PASS  press Escape before that pass
  --stats           per part: real drawing-and-presenting time per drawn
                    pass (median, 99th percentile); the run's speed; the
                    show's own exit code
  --workers N       threads hashing the trace's pictures (default: one per
                    spare processor, at most 4)
  --help            this text
  --version         the version
)";
}

namespace {

bool ParseSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    uint32_t w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(std::string_view(text).substr(0, x), &w) ||
        !ParseNumber(std::string_view(text).substr(x + 1), &h)) {
        return false;
    }
    *width = int(w);
    *height = int(h);
    return w >= 16 && h >= 16 && w <= 7680 && h <= 4320 && w % 2 == 0 && h % 2 == 0;
}

bool EndsWithMp4(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".mp4";
}

} // namespace

ParseResult ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    std::string framesList;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = "option '" + arg + "' needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        auto number = [&](uint32_t* out) {
            std::string text;
            if (!value(&text)) {
                return false;
            }
            if (!ParseNumber(text, out)) {
                *error = "option '" + arg + "' needs a whole number, not '" + text + "'";
                return false;
            }
            return true;
        };
        auto point = [&](std::optional<ShowPoint>* out) {
            std::string text;
            if (!value(&text)) {
                return false;
            }
            *out = ShowPoint::Parse(text);
            if (!*out) {
                *error = "option '" + arg +
                         "' needs a pass (1200) or a time (83.5s, 1:23.5), not '" + text + "'";
                return false;
            }
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            return ParseResult::Help;
        } else if (arg == "--version") {
            return ParseResult::Version;
        } else if (arg == "--data") {
            ok = value(&options->dataDir);
        } else if (arg == "--mode") {
            ok = value(&options->mode);
        } else if (arg == "--rgb555") {
            options->rgb555 = true;
        } else if (arg == "--mmx") {
            options->mmx = true;
        } else if (arg == "--trace") {
            ok = value(&options->traceFile);
        } else if (arg == "--frames") {
            ok = value(&options->framesDir);
        } else if (arg == "--passes") {
            ok = value(&framesList);
            if (ok) {
                options->passes = PassList::Parse(framesList, error);
                ok = options->passes.has_value();
            }
        } else if (arg == "--raw") {
            options->raw = true;
        } else if (arg == "--wav") {
            ok = value(&options->wavFile);
        } else if (arg == "--video") {
            ok = value(&options->videoFile);
        } else if (arg == "--fps") {
            ok = number(&options->fps);
            if (ok && (options->fps < 1 || options->fps > 240)) {
                *error = "--fps takes 1 to 240";
                ok = false;
            }
        } else if (arg == "--size") {
            std::string text;
            ok = value(&text);
            if (ok && !ParseSize(text, &options->videoWidth, &options->videoHeight)) {
                *error =
                    "--size takes WIDTHxHEIGHT in even numbers from 16x16 to 7680x4320, not '" +
                    text + "'";
                ok = false;
            }
        } else if (arg == "--crf") {
            ok = number(&options->crf);
            if (ok && options->crf > 51) {
                *error = "--crf takes 0 to 51";
                ok = false;
            }
        } else if (arg == "--from") {
            ok = point(&options->from);
        } else if (arg == "--until") {
            ok = point(&options->until);
        } else if (arg == "--workers") {
            uint32_t workers = 0;
            ok = number(&workers);
            options->hashWorkers = int(workers);
            if (ok && (workers < 1 || workers > 16)) {
                *error = "--workers takes 1 to 16";
                ok = false;
            }
        } else if (arg == "--draw-ms") {
            ok = number(&options->drawMs);
            if (ok && options->drawMs > MaxDrawMs) {
                *error = "--draw-ms takes 0 to " + std::to_string(MaxDrawMs);
                ok = false;
            }
        } else if (arg == "--escape-at") {
            uint32_t pass = 0;
            ok = number(&pass);
            options->escapeAt = pass;
        } else if (arg == "--stats") {
            options->stats = true;
        } else {
            *error = "unknown option '" + arg + "'";
            ok = false;
        }
        if (!ok) {
            return ParseResult::UsageError;
        }
    }
    if ((options->passes || options->raw) && options->framesDir.empty()) {
        *error = "--passes and --raw need --frames DIR";
        return ParseResult::UsageError;
    }
    if (!options->videoFile.empty() && !EndsWithMp4(options->videoFile)) {
        *error = "--video writes MP4: name the file FILE.mp4, not '" + options->videoFile + "'";
        return ParseResult::UsageError;
    }
    for (const char* name : {"--fps", "--size", "--crf"}) {
        for (int i = 1; i < argc; ++i) {
            if (options->videoFile.empty() && std::strcmp(argv[i], name) == 0) {
                *error = std::string(name) + " needs --video FILE.mp4";
                return ParseResult::UsageError;
            }
        }
    }
    if ((options->from || options->until) && options->videoFile.empty() &&
        options->wavFile.empty()) {
        *error = "--from and --until need --video or --wav";
        return ParseResult::UsageError;
    }
    if (options->from && options->until &&
        options->until->EndMicros() <= options->from->StartMicros()) {
        *error = "--until " + options->until->Text() + " lies before --from " +
                 options->from->Text() + " (a pass is 30 ms of the show): nothing to write";
        return ParseResult::UsageError;
    }
    if (options->until && options->until->EndMicros() == 0) {
        *error = "--until 0:00.000 leaves nothing to write";
        return ParseResult::UsageError;
    }
    return ParseResult::Run;
}

} // namespace capture
