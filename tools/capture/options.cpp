// Parsing of the capture program's options.
#include "tools/capture/options.h"

#include <charconv>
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

} // namespace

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
    return R"(The same inputs give the same bytes. Exit code: the show's own (1 at its
end, 0 after Escape); 2 for bad options.

  --data DIR        folder with sandglas.xm and sandglas.dat (default: .)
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
  --video FILE      an MP4 through ffmpeg (when installed): the picture
                    scaled x3 at 4:3, with the audio
  --draw-ms MS      virtual time spent per presented frame (default 0)
  --escape-at PASS  press Escape before that pass
  --stats           per part: real drawing-and-presenting time per drawn
                    pass (median, 99th percentile); the run's speed
  --help            this text
  --version         the version
)";
}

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
        } else if (arg == "--draw-ms") {
            ok = number(&options->drawMs);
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
    return ParseResult::Run;
}

} // namespace capture
