// Note text: note names, melodic tokens, drum grids, and the errors that point at the fault.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/assets/music/note_text.h"

namespace {

// A note's value is octave * 12 + semitone + 1, so that 0 is left free to mean no note: A#1 is 12
// + 10 + 1 = 23, and B-7 ends the range at 84 + 11 + 1 = 96.
TEST(NoteText, NoteNamesMapToXmNoteValues) {
    const struct {
        const char* name;
        int value;
    } cases[] = {{"C-0", 1}, {"C#0", 2}, {"A#1", 23}, {"C-4", 49}, {"A-4", 58}, {"B-7", 96}};
    for (const auto& c : cases) {
        EXPECT_EQ(notes::NoteValue(c.name), c.value) << c.name;
    }
    // Names are exactly three characters with upper-case letters and sharps only. E# and B# are
    // refused rather than read as F and C, and C-8 would be 97, one past the last note.
    for (const char* bad : {"H-4", "E#4", "B#2", "C-8", "c-4", "C4", "C-44", "Cb4"}) {
        EXPECT_THROW(notes::NoteValue(bad), std::invalid_argument) << bad;
    }
}

TEST(NoteText, TrackTokensFillEveryField) {
    // Eight tokens give ten rows because *2 writes a cell twice, and the double space adds no row.
    // The 7 is the instrument given to each cell that has a note.
    const auto cells = notes::ParseTrack("C-4 . D#5v20 ...A01 ===  C-5v40E93 .*2 A-4*2", 7, 10);
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[0].note, 49);
    EXPECT_EQ(cells[0].instrument, 7);
    // Zero means that no volume was written; a written volume is stored from 0x10 up.
    EXPECT_EQ(cells[0].volume, 0);
    EXPECT_TRUE(cells[1].Empty());
    // D#5 is 5 * 12 + 3 + 1.
    EXPECT_EQ(cells[2].note, 64);
    EXPECT_EQ(cells[2].volume, 0x30); // v20 = volume 32, stored as 0x10 + 32
    // An effect-only row carries no note and no instrument.
    EXPECT_EQ(cells[3].note, 0);
    EXPECT_EQ(cells[3].instrument, 0);
    EXPECT_EQ(cells[3].effect, 0xA);
    EXPECT_EQ(cells[3].param, 0x01);
    EXPECT_EQ(cells[4].note, xm::KeyOff);
    EXPECT_EQ(cells[4].instrument, 0);
    // v40 is hexadecimal for the loudest volume, 64, so it is stored as 0x10 + 0x40.
    EXPECT_EQ(cells[5].volume, 0x50);
    EXPECT_EQ(cells[5].effect, 0xE);
    EXPECT_EQ(cells[5].param, 0x93);
    EXPECT_TRUE(cells[6].Empty());
    EXPECT_TRUE(cells[7].Empty());
    EXPECT_EQ(cells[8].note, 58);
    EXPECT_EQ(cells[9].note, 58);
}

TEST(NoteText, LetterEffectsUseTrackerCodes) {
    // Effect letters carry on counting after the hexadecimal digits: F is 15, so G is 16, H is 17
    // and K is 20.
    const auto cells = notes::ParseTrack("...G40 ...H01 ...K03", 1, 3);
    EXPECT_EQ(cells[0].effect, 16);
    EXPECT_EQ(cells[0].param, 0x40);
    EXPECT_EQ(cells[1].effect, 17);
    EXPECT_EQ(cells[2].effect, 20);
}

TEST(NoteText, BarLinesMustEnclose16Rows) {
    EXPECT_EQ(notes::ParseTrack("C-4 .*15 | .*16", 1, 32).size(), 32u);
    EXPECT_EQ(notes::ParseTrack("| C-4 .*15 |", 1, 16).size(), 16u);
    try {
        // The rows still add up to the 32 asked for (1 + 14 + 17), so only the misplaced bar line
        // can cause the error.
        notes::ParseTrack("C-4 .*14 | .*17", 1, 32);
        FAIL() << "a 15-row bar was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("row 15"), std::string::npos) << e.what();
    }
}

TEST(NoteText, MalformedTracksNameTheRow) {
    const struct {
        const char* text;
        int rows;
        const char* expect;
    } cases[] = {
        {". . H-4", 3, "row 2"},     // not a note
        {"C-4v41", 1, "v00..v40"},   // volume past 64
        {"C-4vx0", 1, "v00..v40"},   // volume not hex
        {"C-4 ...A1", 2, "row 1"},   // effect with one digit
        {"C-4 ...a01", 2, "effect"}, // lower-case effect type
        {"C-4*0", 1, "repeat"},      // zero repeat
        {"C-4*x", 1, "repeat"},      // repeat not a number
        {"C-4 .", 3, "2 rows"},      // too few rows
        {"C-4 . . .", 3, "4 rows"},  // too many rows
    };
    for (const auto& c : cases) {
        try {
            notes::ParseTrack(c.text, 1, c.rows);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            // A search backwards from position 0 can match only there, so this checks that the
            // message starts with the prefix.
            EXPECT_EQ(what.rfind("music: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.expect), std::string::npos) << c.text << " -> " << what;
        }
    }
}

TEST(NoteText, DrumGridsMapSymbolsThroughTheKit) {
    // A kit entry holds the symbol, instrument, note and plain volume; ParseDrums adds the 0x10
    // when it fills the cell.
    const std::vector<notes::DrumHit> kit = {{'K', 1, 49, 64}, {'h', 3, 61, 20}};
    const auto cells = notes::ParseDrums("K.h. K...", kit, 8);
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells[0].instrument, 1);
    EXPECT_EQ(cells[0].note, 49);
    EXPECT_EQ(cells[0].volume, 0x10 + 64);
    EXPECT_TRUE(cells[1].Empty());
    EXPECT_EQ(cells[2].instrument, 3);
    EXPECT_EQ(cells[2].note, 61);
    EXPECT_EQ(cells[2].volume, 0x10 + 20);
    // The space in the grid takes up no row, so the second K lands on row 4.
    EXPECT_EQ(cells[4].instrument, 1);

    // In turn: a symbol that the kit lacks, and four symbols where five rows are wanted.
    EXPECT_THROW(notes::ParseDrums("K.z.", kit, 4), std::invalid_argument);
    EXPECT_THROW(notes::ParseDrums("K.h.", kit, 5), std::invalid_argument);
    EXPECT_THROW(notes::ParseDrums("K.h.|K...", kit, 8), std::invalid_argument); // 4-row bar
}

} // namespace
