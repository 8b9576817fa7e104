// Readable note text for patterns: one token per row for melodic tracks, one character per row
// for drum tracks. Both are turned into one channel's column of XM cells.
//
// Melodic track tokens, separated by spaces; `|` marks a bar line and may stand anywhere:
//   .          an empty row
//   C-4  C#4   a note (C-4 is middle C, 261.6 Hz with our instruments), with the track's
//              instrument; octaves 0..7
//   ===        key off (the note releases through its envelope)
//   ...        no note, for a row that only carries a volume or an effect
//   then optionally  vHH   set volume, HH hex 00..40
//   then optionally  EHH   an effect: type 0-9 or A-Z, two hex digits of parameter
//   TOKEN*N    the token repeated on N rows
// Examples: "D-3v20"  "...A01"  "C-5v30047"  "=== .*15"
//
// Drum tracks: one character per row from the kit's symbols, `.` for an empty row; spaces and
// `|` are ignored.
//
// When the text holds bar lines, every bar must be 16 rows long.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/assets/music/xm_writer.h"

namespace notes {

// The XM note value of a note name such as "C-4" or "A#2"; throws std::invalid_argument for a
// name that is not one.
uint8_t NoteValue(std::string_view name);

// One column of `rows` cells from a melodic track playing `instrument`. Throws
// std::invalid_argument naming the row and token at fault, or the bar of the wrong length, or
// a text with more or fewer rows than `rows`.
std::vector<xm::Cell> ParseTrack(std::string_view text, uint8_t instrument, int rows);

struct DrumHit {
    char symbol;
    uint8_t instrument;
    uint8_t note;
    uint8_t volume; // 0..64
};

// One column of `rows` cells from a drum track over `kit`. Throws std::invalid_argument for a
// symbol that is not in the kit, a bar of the wrong length, or the wrong number of rows.
std::vector<xm::Cell> ParseDrums(std::string_view text, const std::vector<DrumHit>& kit, int rows);

} // namespace notes
