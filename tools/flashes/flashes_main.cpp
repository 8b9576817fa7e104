// sandglass-flashes: the flash analysis over what sandglass-capture wrote with
// --frames DIR --raw --trace DIR/trace.csv, every shown picture at its time.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/flashes/flash_analysis.h"
#include "tools/options.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string trace; // default DIR/trace.csv
    flashes::Settings settings;
};

// The trailing %c catches leftovers: "107x80" converts 2 items and passes, "107x80p" converts 3
// and "107" only 1, so both of these are refused. The upper bounds are the size of the captured
// picture, so an accepted field always fits inside it. Nothing is stored in `o` until the whole
// value has passed.
bool ParseField(Options& o, const tools::OptionValue& v) {
    int w = 0, h = 0;
    char extra = 0;
    if (std::sscanf(v.text.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 8 || h < 8 || w > 320 ||
        h > 200) {
        return v.Refuse("--field takes WIDTHxHEIGHT in picture pixels, 8x8 to 320x200, not '" +
                        v.text + "'");
    }
    o.settings.fieldWidth = w;
    o.settings.fieldHeight = h;
    return true;
}

const tools::Option<Options> Rows[] = {
    {"--trace", 0, "FILE", "the capture's trace (default DIR/trace.csv)",
     tools::StoreText<&Options::trace>},
    {"--field", 0, "WxH",
     "a 10-degree visual field in picture pixels (default\n"
     "107x80: the 320x240 mode, 341 x 256 of a 1024 x 768\n"
     "screen; 107x67 for 320x200, which fills the screen)",
     ParseField},
};

// Comes to "DIR [--trace FILE] [--field WxH]". Rows, Synopsis and Tool must stay in this order,
// because objects in one source file are initialised in the order of their definitions and each of
// these uses the one before.
const std::string Synopsis = "DIR " + tools::OptionSynopsis(tools::Texts(Rows));
const tools::ToolInfo Tool = {"sandglass-flashes", Synopsis,
                              "Finds where the captured show flashes more than three times a "
                              "second."};

const char* const Details =
    "DIR holds what 'sandglass-capture --frames DIR --raw --trace DIR/trace.csv'\n"
    "wrote: each shown picture (frame-PPPPP.raw, 320 x 200 RGB565) and the\n"
    "trace with each pass's time. Each picture counts from its pass's time\n"
    "until the next one is shown.\n"
    "\n"
    "Thresholds (WCAG 2.3.1): a general flash is a pair of opposing changes in\n"
    "relative luminance of 0.1 or more with the darker state below 0.8; a red\n"
    "flash a pair of opposing changes of (R - G - B) x 320 by more than 20 with\n"
    "a saturated red state; either counts where 25 % of a 10-degree field\n"
    "changes together; more than three flashes in any second exceed them.\n";

std::string HelpText() {
    // Column 19 leaves room for the longest label here, "--trace FILE" with 12 characters, plus
    // the indent of 2 and a gap of at least 2. A longer option name or value name would push its
    // help onto a line of its own.
    return std::string(Details) + "\nOptions:\n" + tools::OptionLines(tools::Texts(Rows), 19) +
           "\nExit status: 0 nothing exceeds, 1 some stretches exceed or the input\n"
           "could not be read, 2 usage error.\n";
}

// `pass` picks the picture's file and `ms` is the time from which that picture is on screen.
struct Pass {
    uint32_t pass, ms;
};

// The passes that drew, from the trace's lines "pass,ms,position,row,drawn,xxh3".
bool ReadTrace(const std::string& path, std::vector<Pass>* drawn, std::string* why) {
    std::ifstream in(path);
    if (!in) {
        *why = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string line;
    // Dropped without a look at its text. An empty trace therefore counts as read and yields no
    // passes.
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        unsigned pass = 0, ms = 0, position = 0, row = 0, draws = 0;
        // The sixth column is left unread, so a line is accepted once its first five numbers
        // convert. A blank line converts none and fails the whole trace.
        if (std::sscanf(line.c_str(), "%u,%u,%u,%u,%u", &pass, &ms, &position, &row, &draws) != 5) {
            *why = "'" + path + "': not a trace line: '" + line + "'";
            return false;
        }
        // Only passes that drew are kept, because main opens one picture file for each entry. A
        // pass left out here simply prolongs the picture before it.
        if (draws != 0) {
            drawn->push_back(Pass{pass, ms});
        }
    }
    return true;
}

} // namespace

// Runs in one direction: options, trace, pictures into the analysis, then the report. Reading
// errors go to stderr and end with 1 before any report is printed, while findings also end with 1
// but after the full report on stdout.
int main(int argc, char** argv) {
    Options o;
    tools::CommandLine line;
    std::string error;
    const tools::Parsed parsed = tools::ParseCommandLine(Rows, argc, argv, &o, &line, &error);
    if (parsed == tools::Parsed::Help) {
        return tools::PrintHelp(Tool, HelpText());
    }
    if (parsed == tools::Parsed::Version) {
        return tools::PrintVersion(Tool);
    }
    if (parsed == tools::Parsed::UsageError) {
        return tools::UsageError(Tool, error);
    }
    if (line.operands.size() != 1) {
        return tools::UsageError(Tool, "give one DIR, the capture's frames");
    }
    const fs::path dir = line.operands[0];
    const std::string trace = o.trace.empty() ? (dir / "trace.csv").string() : o.trace;
    std::vector<Pass> drawn;
    if (!ReadTrace(trace, &drawn, &error)) {
        std::fprintf(stderr, "sandglass-flashes: %s\n", error.c_str());
        return 1;
    }
    constexpr int Width = 320, Height = 200;
    flashes::Analysis analysis(Width, Height, o.settings);
    std::vector<uint16_t> picture(size_t(Width) * Height);
    for (const Pass& p : drawn) {
        char name[32];
        // The number is padded to at least five digits: pass 42 gives "frame-00042.raw". The
        // longest 32-bit number has ten digits, which makes 20 characters, so 32 bytes are enough.
        std::snprintf(name, sizeof name, "frame-%05u.raw", p.pass);
        const fs::path file = dir / name;
        std::ifstream in(file, std::ios::binary);
        // One buffer serves all pictures. The file must hold exactly 320 x 200 x 2 = 128000 bytes,
        // which land in it unconverted, in the byte order of the machine.
        in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size() * 2));
        // A file that did not open or is too short leaves the stream failed. One that is too long
        // shows itself only by the peek, which must find the end right after the last pixel.
        if (!in || in.peek() != std::char_traits<char>::eof()) {
            std::fprintf(stderr,
                         "sandglass-flashes: '%s' is missing or not a 320 x 200 RGB565 "
                         "picture\n",
                         file.c_str());
            return 1;
        }
        // Pictures are added in the order of the trace, which gives the analysis its time line.
        analysis.Add(p.ms, picture.data());
    }
    const std::vector<flashes::Finding> findings = analysis.Findings();
    // The time printed is that of the last drawn pass as the trace gives it, not the distance from
    // the first one. A trace without drawn passes prints the time for 0.
    std::printf("sandglass-flashes: %zu pictures over %s; fields of %d x %d pixels\n",
                analysis.Pictures(), flashes::Seconds(drawn.empty() ? 0 : drawn.back().ms).c_str(),
                o.settings.fieldWidth, o.settings.fieldHeight);
    std::printf("most transitions within a second in a field: general %d, red %d (the limit: %d, "
                "three flashes)\n",
                analysis.MostTransitions(flashes::Kind::General),
                analysis.MostTransitions(flashes::Kind::Red), o.settings.transitionsPerSecond);
    for (const flashes::Finding& f : findings) {
        // Two opposing transitions make one flash, so 7 transitions print as 3.5 flashes. Dividing
        // by 2.0 keeps the half.
        std::printf("%s flashes exceed from %s to %s: up to %d transitions (%.1f flashes) in a "
                    "second, field at %d,%d\n",
                    f.kind == flashes::Kind::Red ? "red" : "general",
                    flashes::Seconds(f.fromMs).c_str(), flashes::Seconds(f.toMs).c_str(),
                    f.transitions, f.transitions / 2.0, f.x, f.y);
    }
    if (findings.empty()) {
        std::printf("nothing exceeds the general or the red flash threshold\n");
    }
    return findings.empty() ? tools::FlushedStatus() : 1;
}
