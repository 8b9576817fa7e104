// Parsing of the capture program's options.
#include "tools/capture/options.h"

#include "tools/options.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace capture {

namespace {

// The whole text must be decimal digits: from_chars takes no leading space or sign for an unsigned
// value, and the check of `end` refuses anything left over, as in "12a". A value beyond 32 bits,
// such as 4294967296, is refused rather than wrapped.
bool ParseNumber(std::string_view text, uint32_t* value) {
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A decimal number of seconds, "83" or "83.25", in microseconds.
bool ParseSeconds(std::string_view text, uint64_t* micros) {
    // Without a dot this is npos, and the substr below then takes the whole text.
    const size_t dot = text.find('.');
    uint32_t whole = 0;
    if (!ParseNumber(text.substr(0, dot), &whole)) {
        return false;
    }
    uint64_t fraction = 0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = text.substr(dot + 1);
        // "83." is refused, and so are more than six digits, which would be finer than a
        // microsecond.
        if (digits.empty() || digits.size() > 6) {
            return false;
        }
        uint32_t value = 0;
        if (!ParseNumber(digits, &value)) {
            return false;
        }
        fraction = value;
        // Pads to six places by the number of digits typed, not by the value, so leading zeros
        // count: "25" becomes 250000, while "05" is 5 with two digits and becomes 50000.
        for (size_t i = digits.size(); i < 6; ++i) {
            fraction *= 10;
        }
    }
    *micros = uint64_t(whole) * 1000000 + fraction;
    return true;
}

} // namespace

// The form decides the meaning: bare digits are a pass ("1200"), a colon makes a clock time
// ("1:23.5"), and a final s makes seconds ("83.5s"). The last two both give 83500000 microseconds.
// "83.5" alone is none of these and is refused.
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
        // The checks below work on this text by position: a first character above '5' refuses 60
        // and more, and a third character, if present, must be the dot. So "1:60", "1:5" and
        // "1:100" are refused, and ":30" fails for want of minutes.
        const std::string_view seconds = rest.substr(colon + 1);
        // Seconds after a colon are two digits, as on a clock: 1:05, 1:05.5.
        if (!ParseNumber(rest.substr(0, colon), &minutes) || seconds.size() < 2 ||
            seconds[0] > '5' || !ParseSeconds(seconds, &point.micros) ||
            (seconds.size() > 2 && seconds[2] != '.')) {
            return std::nullopt;
        }
        // ParseSeconds has already stored the seconds, so the minutes are added. The product is
        // taken in 64 bits, as 72 minutes of microseconds would no longer fit in 32.
        point.micros += uint64_t(minutes) * 60000000;
        return point;
    }
    // The length test keeps a lone "s" out.
    if (rest.size() > 1 && rest.back() == 's' &&
        ParseSeconds(rest.substr(0, rest.size() - 1), &point.micros)) {
        return point;
    }
    return std::nullopt;
}

// A pass stands for a stretch of PassMicros, and this is its first instant: at 30 ms a pass, pass
// 1200 starts at 36 s.
uint64_t ShowPoint::StartMicros() const {
    return isPass ? uint64_t(pass) * PassMicros : micros;
}

// The end of a pass is the start of the next, so an excerpt until a pass includes that pass: pass
// 1200 ends at 36.03 s. A time has no length, so its end equals its start. One is added after
// widening, so the highest pass number does not wrap to 0.
uint64_t ShowPoint::EndMicros() const {
    return isPass ? (uint64_t(pass) + 1) * PassMicros : micros;
}

std::string ShowPoint::Text() const {
    return isPass ? std::to_string(pass) : ShowTime(micros);
}

// Minutes, seconds and milliseconds, cut rather than rounded: 83999999 gives "1:23.999". Minutes
// run on past 59 since there is no hours field.
std::string ShowTime(uint64_t micros) {
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02u.%03u",
                  static_cast<unsigned long long>(micros / 60000000),
                  unsigned(micros / 1000000 % 60), unsigned(micros / 1000 % 1000));
    return text;
}

// An empty result means the excerpt can be written. Only the start is checked, because an --until
// past the end simply runs to the end. A start exactly at the end is refused as well: nothing
// would be left to write.
std::string ExcerptPastTheEnd(const Options& options, uint64_t showEndMicros) {
    if (options.from && options.from->StartMicros() >= showEndMicros) {
        return "--from " + options.from->Text() + " lies past the show's end at " +
               ShowTime(showEndMicros) + " (pass " + std::to_string(showEndMicros / PassMicros) +
               ")";
    }
    return {};
}

// Takes one item per turn, up to the next comma, and stores it as an inclusive pair: "0-99,500"
// gives (0, 99) and (500, 500). The first bad item ends the parse with `error` set and no list
// returned.
std::optional<PassList> PassList::Parse(const std::string& text, std::string* error) {
    PassList list;
    std::string_view rest = text;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        uint32_t first = 0, last = 0;
        // A single number becomes a range of one; the comma expression copies it to `last` and
        // yields true, so that pass 0 is not taken for a failure. A range must not run backwards:
        // "5-3" is refused.
        const bool ok = dash == std::string_view::npos
                            ? ParseNumber(item, &first) && ((last = first), true)
                            : ParseNumber(item.substr(0, dash), &first) &&
                                  ParseNumber(item.substr(dash + 1), &last) && first <= last;
        // An empty item fails too, since ParseNumber refuses empty text; this covers "", "1,,2"
        // and a comma at the end.
        if (!ok) {
            *error = "bad pass range '" + std::string(item) + "' in '" + text + "'";
            return std::nullopt;
        }
        // Ranges stay as typed, neither sorted nor merged; overlaps and repeats do no harm because
        // Contains stops at the first match.
        list.ranges_.emplace_back(first, last);
        if (comma == std::string_view::npos) {
            return list;
        }
        rest.remove_prefix(comma + 1);
    }
}

// Both ends belong to a range.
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

namespace {

// The size is stored before the limits are tested, so on false the outputs may already hold the
// refused size; the caller must then stop.
bool ParseSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find('x');
    uint32_t w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(std::string_view(text).substr(0, x), &w) ||
        !ParseNumber(std::string_view(text).substr(x + 1), &h)) {
        return false;
    }
    *width = int(w);
    *height = int(h);
    // Tested on the unsigned values as parsed, not on the stored ints. Both must be even because
    // 4:2:0 chroma has half the width and half the height: 1441x1080 is refused.
    return w >= 16 && h >= 16 && w <= 7680 && h <= 4320 && w % 2 == 0 && h % 2 == 0;
}

// Upper and lower case both pass, so "CLIP.MP4" is accepted.
bool EndsWithMp4(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold in
        // a name with non-ASCII bytes; hence the cast.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".mp4";
}

// Shared by --from and --until. The result is assigned even when parsing fails, which leaves the
// option empty.
bool StorePoint(const tools::OptionValue& value, std::optional<ShowPoint>* out) {
    *out = ShowPoint::Parse(value.text);
    return out->has_value() ||
           value.Refuse("option '" + std::string(value.option) +
                        "' needs a pass (1200) or a time (83.5s, 1:23.5), not '" + value.text +
                        "'");
}

using Row = tools::Option<Options>;
using Value = tools::OptionValue;

// The options in the order of the help. The checks between options follow
// in ParseOptions.
const Row Rows[] = {
    {"--data", 0, "DIR",
     "folder with sandglas.xm and sandglas.dat (default: the\n"
     "current folder when it holds them, else the installed\n"
     "demo folder); data that cannot be opened for update is\n"
     "used through a private temporary copy",
     tools::StoreText<&Options::dataDir>},
    {"--mode", 0, "TEXT",
     "a mode of the mode list (default: 320x200x16), e.g.\n"
     "\"640x400x16\" or \"640x480x16 interlaced\"",
     tools::StoreText<&Options::mode>},
    {"--rgb555", 0, "", "16-bit surfaces are 5-5-5 instead of 5-6-5",
     tools::SetSwitch<&Options::rgb555>},
    {"--mmx", 0, "", "tick \"Use MMX\" in the configuration window",
     tools::SetSwitch<&Options::mmx>},
    {"--trace", 0, "FILE",
     "CSV, one line per frame-service call:\n"
     "pass,ms,position,row,drawn,xxh3 (xxh3: XXH3 64 of\n"
     "the picture handed to the presentation, empty when the\n"
     "pass did not draw)",
     tools::StoreText<&Options::traceFile>},
    {"--frames", 0, "DIR", "each presented surface as DIR/frame-PPPPP.png",
     tools::StoreText<&Options::framesDir>},
    {"--window", 0, "FILE.png",
     "the configuration window as drawn, with the mode\n"
     "chosen, just before GO! is pressed",
     tools::StoreText<&Options::windowFile>},
    {"--passes", 0, "LIST", "only these passes, e.g. 0-99,500,1000-1010",
     [](Options& o, const Value& v) {
         // PassList::Parse writes its own message, naming the bad item, so this row does not go
         // through Refuse.
         o.passes = PassList::Parse(v.text, v.error);
         return o.passes.has_value();
     }},
    {"--raw", 0, "",
     "write the picture handed to the presentation as raw\n"
     "little-endian bytes, DIR/frame-PPPPP.raw, not PNG",
     tools::SetSwitch<&Options::raw>},
    {"--wav", 0, "FILE", "the run's audio: 48000 Hz, 16-bit stereo",
     tools::StoreText<&Options::wavFile>},
    {"--video", 0, "FILE.mp4",
     "an MP4 through ffmpeg (when installed), H.264 and AAC,\n"
     "its index at the front for streaming: each video frame\n"
     "is the picture on screen at that instant, in YUV 4:2:0\n"
     "by the BT.709 matrix and tagged so",
     tools::StoreText<&Options::videoFile>},
    {"--fps", 0, "N", "video frames per second (default 60)",
     [](Options& o, const Value& v) { return tools::StoreWhole(v, 1, 240, &o.fps); }},
    {"--size", 0, "WxH",
     "video size, even numbers (default 1440x1080): the 4:3\n"
     "picture centred, repeated by whole numbers, then\n"
     "smoothed to fit",
     [](Options& o, const Value& v) {
         return ParseSize(v.text, &o.videoWidth, &o.videoHeight) ||
                v.Refuse("--size takes WIDTHxHEIGHT in even numbers from 16x16 to 7680x4320, "
                         "not '" +
                         v.text + "'");
     }},
    {"--crf", 0, "N",
     "H.264 quality, 0 (best; still YUV 4:2:0, so not\n"
     "lossless) to 51 (default 13)",
     [](Options& o, const Value& v) { return tools::StoreWhole(v, 0, 51, &o.crf); }},
    {"--preset", 0, "NAME",
     "x264's speed against size: ultrafast, superfast\n"
     "(default), veryfast, faster, fast, medium, slow, slower,\n"
     "veryslow, placebo",
     [](Options& o, const Value& v) {
         // The name must match exactly, lower case included, and what is stored is the table's
         // entry rather than the user's text.
         for (const char* name : Presets) {
             if (v.text == name) {
                 o.preset = name;
                 return true;
             }
         }
         return v.Refuse("--preset takes one of x264's presets (ultrafast ... placebo), not '" +
                         v.text + "'");
     }},
    {"--lossless", 0, "",
     "frames that decode to exactly the pictures: RGB\n"
     "H.264 at quantizer 0 (large; few players show it)",
     tools::SetSwitch<&Options::lossless>},
    {"--youtube", 0, "",
     "YouTube's upload settings: 2880x2160 at 60 frames a\n"
     "second, a closed GOP of 30 frames, AAC-LC 48 kHz at\n"
     "384 kb/s",
     tools::SetSwitch<&Options::youtube>},
    {"--from", 0, "POINT",
     "the video and the WAV begin there; POINT is a pass\n"
     "(1200) or a time of the show (83.5s, 1:23.5); to\n"
     "compare the two, a pass stands for 30 ms of the show",
     [](Options& o, const Value& v) { return StorePoint(v, &o.from); }},
    {"--until", 0, "POINT",
     "... and end there (a pass: after that pass's picture);\n"
     "past the show's end, the excerpt runs to the end",
     [](Options& o, const Value& v) { return StorePoint(v, &o.until); }},
    {"--draw-ms", 0, "MS", "virtual time spent per presented frame, 0 to 1000\n(default 0)",
     [](Options& o, const Value& v) { return tools::StoreWhole(v, 0, MaxDrawMs, &o.drawMs); }},
    {"--escape-at", 0, "PASS", "press Escape before that pass",
     [](Options& o, const Value& v) {
         uint32_t pass = 0;
         // `escapeAt` is set only once the number has been accepted. The comma expression yields
         // true whatever the pass, so --escape-at 0 works.
         return tools::StoreWhole(v, 0, UINT32_MAX, &pass) && (o.escapeAt = pass, true);
     }},
    {"--stats", 0, "",
     "per part: real drawing-and-presenting time per drawn\n"
     "pass (median, 99th percentile); the run's speed; the\n"
     "show's own exit code",
     tools::SetSwitch<&Options::stats>},
};

} // namespace

std::string HelpText() {
    // The option lines are built from the same Rows table that the parser uses, so a new row shows
    // up in the help without a change here. The prose above them is fixed text and has to be kept
    // in step by hand.
    return R"(It runs as fast as the machine allows. The same inputs give the same bytes.

Exit code: 0 when the show ran to its end (or to --escape-at) and every
output was written; 1 when an output could not be written (its partial file
is removed), the show ended with a failure box, or the music ended and the
show did not end within 10 s of show time after it (nothing is kept); 2 for
bad options; 128 + the signal after INT, TERM or HUP (nothing is kept). The
show's own exit code (1 at its end, 0 after Escape) is printed by --stats.

)" + tools::OptionLines(tools::Texts(Rows), 20);
}

// The table handles each option alone; the checks after it compare options with each other and so
// must wait until the whole line is read. The first conflict found is the one reported. On an
// error `options` is already partly filled and must not be used.
ParseResult ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    tools::CommandLine line;
    const ParseResult parsed = tools::ParseCommandLine(Rows, argc, argv, options, &line, error);
    // Any other result has been settled by the command-line parser, and the checks below do not
    // apply to it.
    if (parsed != ParseResult::Run) {
        return parsed;
    }
    if (!line.operands.empty()) {
        *error = "unexpected argument '" + line.operands[0] + "'";
        return ParseResult::UsageError;
    }
    // Both only shape what --frames writes and would have no effect without it.
    if ((options->passes || options->raw) && options->framesDir.empty()) {
        *error = "--passes and --raw need --frames DIR";
        return ParseResult::UsageError;
    }
    if (!options->videoFile.empty() && !EndsWithMp4(options->videoFile)) {
        *error = "--video writes MP4: name the file FILE.mp4, not '" + options->videoFile + "'";
        return ParseResult::UsageError;
    }
    // The question is whether the option was typed, not what its value is: fps, size, crf and
    // preset have defaults, so a value cannot tell. "--fps 60" without --video is refused although
    // 60 is the default.
    for (const char* name : {"--fps", "--size", "--crf", "--preset", "--lossless", "--youtube"}) {
        if (options->videoFile.empty() && line.Given(name)) {
            *error = std::string(name) + " needs --video FILE.mp4";
            return ParseResult::UsageError;
        }
    }
    // --crf counts only when typed, so its default does not clash with --lossless.
    if (options->lossless && (options->youtube || line.Given("--crf"))) {
        *error = "--lossless takes neither --crf nor --youtube";
        return ParseResult::UsageError;
    }
    if (options->youtube) {
        // Refused even when the values agree with the preset, as in "--fps 60". This has to come
        // before the assignments below, which would silently replace what the user asked for.
        if (line.Given("--size") || line.Given("--fps")) {
            *error = "--youtube sets the size (2880x2160) and the frame rate (60)";
            return ParseResult::UsageError;
        }
        options->videoWidth = 2880;
        options->videoHeight = 2160;
        options->fps = 60;
    }
    // The excerpt applies to the video and the WAV only; one of the two is enough.
    if ((options->from || options->until) && options->videoFile.empty() &&
        options->wavFile.empty()) {
        *error = "--from and --until need --video or --wav";
        return ParseResult::UsageError;
    }
    // The end of one is compared with the start of the other, so the same pass for both is valid
    // and gives one pass: --from 10 --until 10 runs from 300 ms to 330 ms. --from 10 --until 0.3s
    // gives 300 against 300, an empty stretch, and is refused.
    if (options->from && options->until &&
        options->until->EndMicros() <= options->from->StartMicros()) {
        *error = "--until " + options->until->Text() + " lies before --from " +
                 options->from->Text() + " (a pass is 30 ms of the show): nothing to write";
        return ParseResult::UsageError;
    }
    // Matters when --from is absent, since with it the check above has already refused an end of
    // 0. Only a time can get here: pass 0 ends at 30 ms, so "--until 0" is valid while "--until
    // 0s" is not.
    if (options->until && options->until->EndMicros() == 0) {
        *error = "--until 0:00.000 leaves nothing to write";
        return ParseResult::UsageError;
    }
    return ParseResult::Run;
}

} // namespace capture
