// Parsers for the note text of melodic and drum tracks (format in note_text.h).
#include "tools/assets/music/note_text.h"

#include <stdexcept>
#include <string>

namespace notes {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::invalid_argument("music: " + what);
}

// Returns 0..15, or -1 for a character that is not a hex digit, which Hex2 passes on as failure.
int Hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads two characters without looking at the length, so callers must check the size first. One
// bad digit makes the whole result -1, which no valid pair gives: "40" is 4 * 16 + 0 = 64.
int Hex2(std::string_view s) {
    const int hi = Hex(s[0]);
    const int lo = Hex(s[1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Counts rows between bar lines; a text with bar lines must have 16 rows in each bar.
class Bars {
public:
    void Row() { ++inBar_; }
    void Line(int row) {
        // A line before the first row is allowed as an opening bar line. Anywhere else an empty
        // bar is an error, so two lines in a row fail once rows have been read.
        if (inBar_ != 16 && !(row == 0 && inBar_ == 0)) {
            Fail("bar ending at row " + std::to_string(row) + " has " + std::to_string(inBar_) +
                 " rows, not 16");
        }
        inBar_ = 0;
        seen_ = true;
    }
    void End(int row) {
        // Rows left after the last bar line must form a full bar too. A text that closes with a
        // bar line has a count of 0 here and passes, and one without bar lines is left to
        // CheckRows alone.
        if (seen_ && inBar_ != 0) {
            Line(row);
        }
    }

private:
    int inBar_ = 0;
    bool seen_ = false;
};

void CheckRows(int got, int rows) {
    if (got != rows) {
        Fail("track has " + std::to_string(got) + " rows, the pattern " + std::to_string(rows));
    }
}

// Peels the token from the left: three characters of note, then an optional volume, then an
// optional effect. "C-5v30047" gives note 61, volume 0x30 + 0x10 = 0x40, effect 0 and parameter
// 0x47.
xm::Cell ParseToken(std::string_view token, uint8_t instrument, int row) {
    auto bad = [&](const char* why) {
        Fail("row " + std::to_string(row) + ": " + why + " in '" + std::string(token) + "'");
    };
    xm::Cell cell;
    if (token == ".") {
        return cell;
    }
    // Also catches the empty token left by a text such as "*4". Without this, substr(3) below
    // would throw std::out_of_range for a short token.
    if (token.size() < 3) {
        bad("not a note");
    }
    const std::string_view note = token.substr(0, 3);
    // Only a real note sets the instrument; key off and "..." leave it at 0, which the writer
    // packs as absent.
    if (note == "===") {
        cell.note = xm::KeyOff;
    } else if (note != "...") {
        // Caught and thrown again through bad so that the message names the row and the whole
        // token.
        try {
            cell.note = NoteValue(note);
        } catch (const std::invalid_argument&) {
            bad("not a note");
        }
        cell.instrument = instrument;
    }
    std::string_view rest = token.substr(3);
    // The lower-case v cannot be mistaken for an effect, because effect letters must be upper
    // case.
    if (!rest.empty() && rest[0] == 'v') {
        const int v = rest.size() >= 3 ? Hex2(rest.substr(1, 2)) : -1;
        if (v < 0 || v > 0x40) {
            bad("volume must be v00..v40");
        }
        // The offset keeps v00 apart from an empty volume field, which is 0: v00 is stored as 0x10
        // and v40 as 0x50.
        cell.volume = static_cast<uint8_t>(0x10 + v);
        rest = rest.substr(3);
    }
    if (!rest.empty()) {
        const char e = rest[0];
        // Exactly three characters must remain, so anything trailing after the effect is rejected
        // as well.
        const int p = rest.size() == 3 ? Hex2(rest.substr(1, 2)) : -1;
        int type = -1;
        if (e >= '0' && e <= '9') {
            type = e - '0';
        } else if (e >= 'A' && e <= 'Z') {
            // Letters carry on after the digits: A is 10 and Z is 35.
            type = e - 'A' + 10;
        }
        if (type < 0 || p < 0) {
            bad("effect must be a type 0-9 or A-Z and two hex digits");
        }
        cell.effect = static_cast<uint8_t>(type);
        cell.param = static_cast<uint8_t>(p);
    }
    return cell;
}

} // namespace

uint8_t NoteValue(std::string_view name) {
    // Semitones above C, in letter order from A because the index is the letter minus 'A'.
    static constexpr int Semitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    // The length is tested first, as the later tests index the name. E# and B# are refused, and
    // flats have no spelling here.
    const bool valid = name.size() == 3 && name[0] >= 'A' && name[0] <= 'G' &&
                       (name[1] == '-' || (name[1] == '#' && name[0] != 'E' && name[0] != 'B')) &&
                       name[2] >= '0' && name[2] <= '7';
    if (!valid) {
        Fail("'" + std::string(name) + "' is not a note name such as C-4 or F#2");
    }
    const int semitone = Semitone[name[0] - 'A'] + (name[1] == '#' ? 1 : 0);
    // Counts from 1 because 0 means no note. C-4 is 4 * 12 + 0 + 1 = 49, F#2 is 2 * 12 + 6 + 1 =
    // 31, and the highest, B-7, is 96, just below key off.
    return static_cast<uint8_t>((name[2] - '0') * 12 + semitone + 1);
}

std::vector<xm::Cell> ParseTrack(std::string_view text, uint8_t instrument, int rows) {
    std::vector<xm::Cell> cells;
    Bars bars;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '|') {
            bars.Line(static_cast<int>(cells.size()));
            ++i;
            continue;
        }
        size_t end = i;
        // A bar line ends a token too, so it needs no spaces around it.
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\t' &&
               text[end] != '|') {
            ++end;
        }
        std::string_view token = text.substr(i, end - i);
        i = end;
        int repeat = 1;
        if (const size_t star = token.find('*'); star != std::string_view::npos) {
            const std::string count(token.substr(star + 1));
            // Digits only and at most three of them, so std::stoi can neither throw nor overflow.
            if (count.empty() || count.size() > 3 ||
                count.find_first_not_of("0123456789") != std::string::npos || count == "0") {
                Fail("row " + std::to_string(cells.size()) + ": bad repeat count in '" +
                     std::string(token) + "'");
            }
            repeat = std::stoi(count);
            token = token.substr(0, star);
        }
        // Parsed once and copied, so an error names the first row of a repeat. "=== .*15" makes 1
        // + 15 = 16 rows, one full bar.
        const xm::Cell cell = ParseToken(token, instrument, static_cast<int>(cells.size()));
        for (int r = 0; r < repeat; ++r) {
            cells.push_back(cell);
            bars.Row();
        }
    }
    // Runs before the total is checked, so a short last bar is reported as a bar error and not
    // just as a wrong row count.
    bars.End(static_cast<int>(cells.size()));
    CheckRows(static_cast<int>(cells.size()), rows);
    return cells;
}

std::vector<xm::Cell> ParseDrums(std::string_view text, const std::vector<DrumHit>& kit, int rows) {
    std::vector<xm::Cell> cells;
    Bars bars;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            continue;
        }
        if (c == '|') {
            bars.Line(static_cast<int>(cells.size()));
            continue;
        }
        xm::Cell cell;
        if (c != '.') {
            const DrumHit* hit = nullptr;
            // The search does not stop at a match, so the last entry wins if a symbol is in the
            // kit twice. A '.' never gets here and cannot serve as a drum symbol.
            for (const DrumHit& h : kit) {
                if (h.symbol == c) {
                    hit = &h;
                }
            }
            if (!hit) {
                Fail("row " + std::to_string(cells.size()) + ": '" + std::string(1, c) +
                     "' is not a drum of the kit");
            }
            cell.note = hit->note;
            cell.instrument = hit->instrument;
            // Same offset as in ParseToken, so a hit always carries an explicit volume, even 0.
            cell.volume = static_cast<uint8_t>(0x10 + hit->volume);
        }
        cells.push_back(cell);
        bars.Row();
    }
    bars.End(static_cast<int>(cells.size()));
    CheckRows(static_cast<int>(cells.size()), rows);
    return cells;
}

} // namespace notes
