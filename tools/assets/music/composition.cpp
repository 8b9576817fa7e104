// The composition: D minor, 125 BPM, 16 rows to a bar, four bars to an order.
//
//   0      title: a Dm chord swells in, a bell hints at the hook, the chord fades away
//   1      build-up: Dm Bb F C, the beat and the hats come in, a snare roll
//   2-4    main groove, Dm Bb F C: the hook (2), its answer (3), the hook with bell arps (4)
//   5-6    the groove thins into a breakdown; the bell sings the hook; a riser into ...
//   7-8    the drive: Dm C Bb A, four to the floor, the riff (7), a long line over it (8)
//   9      a quiet Dm for the cross-fade into the ball cloud
//   10-14  the new theme in half time, one chord per order: Bbmaj7 Gm7 Fmaj7 A7 Dm
//   15     Bbmaj7 to A7 while everything fades
//   16-19  the finale: the groove returns, the hook and its answer
//   20     the groove falls away under the cross-fade
//   21     the end screen: the hook slowly over Dm Bb C Dm
//   22     a short rest where the show ends
//
// Drum symbols: K k kick, S s snare, g ghost, a b c d rising roll, H h closed hat, o open hat,
// x crash (upper case louder).
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/assets/music/note_text.h"
#include "tools/assets/music/song.h"
#include "tools/assets/music/synth.h"

namespace song {
namespace {

// Turns hand-written note text into a finished tracker module. An order is a row count plus a list
// of tracks, and small helpers tie each text to its channel and instrument. Sandglass takes the
// list from Orders, has MakePattern parse the texts into columns of one cell grid, and appends one
// pattern per order. Position in that list is both the order number and the pattern number, so
// inserting an order renumbers everything after it.
struct Track {
    int channel;
    uint8_t instrument; // 0 = the drum kit
    // Not owned: it points at a string literal, which lives as long as the program. In melodic
    // text a dot is an empty row, .*15 is fifteen of them, === is a key-off, and v with two hex
    // digits is a volume (v2C is 44). Drum text has one symbol per row. In both, | marks the bars.
    const char* text;
};

// One screenful of music. A channel with no track in the list keeps empty cells for the whole
// order, which starts nothing new but does not stop a note still sounding from the order before.
struct Order {
    // Handed to the parser for every track and used to size the grid, so all texts of an order
    // have to cover this same number of rows.
    int rows;
    // At most one track per channel: MakePattern copies whole columns, so a second track on a
    // channel would wipe out the first, empty rows included.
    std::vector<Track> tracks;
};

// The three drum helpers pass instrument 0, which sends the text to the drum parser; the real
// instrument then comes from Kit, symbol by symbol.
Track Kick(const char* t) {
    return {KickChannel, 0, t};
}
Track Snare(const char* t) {
    return {SnareChannel, 0, t};
}
// Closed hat, open hat and crash share this channel, so a new hit cuts the one before. That is why
// the crash bars leave rows empty after the x: the crash rings until the next hat.
Track Hats(const char* t) {
    return {HatChannel, 0, t};
}
// Order 0 does not use this helper: it puts the pad instrument on the bass channel to give the
// title chord its root.
Track Bass(const char* t) {
    return {BassChannel, BassInstrument, t};
}
Track PadA(const char* t) {
    return {PadAChannel, PadInstrument, t};
}
// The right-hand pad has an instrument of its own, so the two chord voices differ in more than
// their channel.
Track PadB(const char* t) {
    return {PadBChannel, PadRightInstrument, t};
}
Track Lead(const char* t) {
    return {LeadChannel, LeadInstrument, t};
}
Track Bell(const char* t) {
    return {BellChannel, BellInstrument, t};
}
// The bell again on the lead's channel, three rows late and soft: an echo where the lead rests.
Track Echo(const char* t) {
    // The delay is written into the text by hand. In order 0 the bell has D-5v18 on row 16 and the
    // echo has D-5v08 on row 19, volume 24 against 8. A changed bell line therefore needs its echo
    // text changed too. An order cannot hold both Echo and Lead, since they fill the same channel.
    return {LeadChannel, BellInstrument, t};
}

// Each entry gives the symbol, its instrument, the note and the loudness, here in decimal, unlike
// the hex volumes in the note text. All drums play the same note, so only instrument and loudness
// tell symbols apart. The roll a b c d climbs 14, 24, 36, 50 on one snare, and K against k is 64
// against 44.
const std::vector<notes::DrumHit> Kit = {
    {'K', KickInstrument, 49, 64},      {'k', KickInstrument, 49, 44},
    {'S', SnareInstrument, 49, 60},     {'s', SnareInstrument, 49, 44},
    {'g', SnareInstrument, 49, 16},     {'a', SnareInstrument, 49, 14},
    {'b', SnareInstrument, 49, 24},     {'c', SnareInstrument, 49, 36},
    {'d', SnareInstrument, 49, 50},     {'H', ClosedHatInstrument, 49, 40},
    {'h', ClosedHatInstrument, 49, 26}, {'o', OpenHatInstrument, 49, 32},
    {'x', CrashInstrument, 49, 48},
};

// ---- drums ----------------------------------------------------------------------------------

constexpr const char* KickGroove =
    "K.....K...K.....|K.....K...K...k.|K.....K...K.....|K.....K...K.K...";
// The main hits fall on rows 4 and 12 of each bar, with quiet ghosts on rows 7 and 15 of the
// second. The last bar adds hits on rows 14 and 15 to push into the next order.
constexpr const char* SnareGroove =
    "....S.......S...|....S..g....S..g|....S.......S...|....S..g....S.SS";
// Opens with a crash that rings for four rows. The open hat on row 15 of each bar is cut by
// whatever the hat channel plays on the next row 0.
constexpr const char* HatsGroove =
    "x...H.hhH.h.H.ho|H.h.H.hhH.h.H.ho|H.h.H.hhH.h.H.ho|H.h.H.hhH.h.H.ho";
// The same groove without the opening crash, for the orders that carry the answer and so continue
// a phrase instead of starting one.
constexpr const char* HatsGrooveOn =
    "H.h.H.hhH.h.H.ho|H.h.H.hhH.h.H.ho|H.h.H.hhH.h.H.ho|H.h.H.hhH.h.H.ho";

// A kick every four rows, with one extra on row 14 of the last bar to lead onward.
constexpr const char* KickDrive =
    "K...K...K...K...|K...K...K...K...|K...K...K...K...|K...K...K...K.K.";
// Plain hits on rows 4 and 12; only a lighter one on the very last row hints at the repeat.
constexpr const char* SnareDrive7 =
    "....S.......S...|....S.......S...|....S.......S...|....S.......S..s";
// Same as the order 7 part for three bars, then a fill that thickens to a hit on each of the last
// four rows, closing the drive before the quiet order 9.
constexpr const char* SnareDrive8 =
    "....S.......S...|....S.......S...|....S.......S...|....S...S.S.SSSS";
// Open hats sit on rows 2, 6, 10 and 14, midway between the kicks, except that the first bar drops
// row 2 so the crash can ring.
constexpr const char* HatsDrive =
    "x...hhohhhohhhoh|hhohhhohhhohhhoh|hhohhhohhhohhhoh|hhohhhohhhohhhoh";

// Kicks on rows 0 and 10, where the half-time bass also strikes in its first and third bars; bars
// two and four add a softer pickup on row 14.
constexpr const char* KickHalf =
    "K.........K.....|K.........K...k.|K.........K.....|K.........K...k.";
// One main hit per bar, on row 8, instead of two on rows 4 and 12. This is what makes the beat
// feel half as fast while the tempo and the row length stay the same.
constexpr const char* SnareHalf =
    "........S.......|........S.....g.|........S.......|........S.....g.";
// Used only by order 15, which fades out and so starts without a crash.
constexpr const char* HatsHalf =
    "h.h.h.h.h.h.h.h.|h.h.h.h.h.h.hoh.|h.h.h.h.h.h.h.h.|h.h.h.h.h.h.hoh.";
// Opens each chord of the theme with a crash, then stays silent until row 8 so that it is not cut
// early.
constexpr const char* HatsHalfIn =
    "x.......h.h.h.h.|h.h.h.h.h.h.hoh.|h.h.h.h.h.h.h.h.|h.h.h.h.h.h.hoh.";

// ---- bass -----------------------------------------------------------------------------------

constexpr const char* BassMain = "D-2 . . D-2 . . D-3 . . . D-2 . C-3 . A-2 . |"
                                 "A#1 . . A#1 . . A#2 . . . A#1 . A-2 . F-2 . |"
                                 "F-2 . . F-2 . . F-3 . . . F-2 . E-3 . C-3 . |"
                                 "C-2 . . C-2 . . C-3 . . . C-2 . D-2 . E-2 .";
// The root on every second row, jumping up an octave on rows 6 and 14. The last bar breaks the
// pattern with C#2 and E-2, the third and fifth of A, which pull back towards D.
constexpr const char* BassDrive = "D-2 . D-2 . D-2 . D-3 . D-2 . D-2 . D-2 . D-3 . |"
                                  "C-2 . C-2 . C-2 . C-3 . C-2 . C-2 . C-2 . C-3 . |"
                                  "A#1 . A#1 . A#1 . A#2 . A#1 . A#1 . A#1 . A#2 . |"
                                  "A-1 . A-1 . A-1 . A-2 . A-1 . A-1 . C#2 . E-2 .";

// ---- pads: two voices, the third and the fifth (or seventh) of each chord --------------------

constexpr const char* PadAMain = "F-3 .*15 | D-3 .*15 | A-3 .*15 | E-3 .*15";
// A note plus fifteen empty rows fills a bar of sixteen, and the note is held through the empty
// rows. These are the fifths: A over Dm, F over Bb, C over F, G over C.
constexpr const char* PadBMain = "A-3 .*15 | F-3 .*15 | C-4 .*15 | G-3 .*15";
// The thirds of Dm, C, Bb and A. C# makes the last chord major, so it leads back to Dm.
constexpr const char* PadADrive = "F-3 .*15 | E-3 .*15 | D-3 .*15 | C#3 .*15";
// The fifths of the same four chords, stepping down in parallel with the other voice.
constexpr const char* PadBDrive = "A-3 .*15 | G-3 .*15 | F-3 .*15 | E-3 .*15";

// ---- the hook -------------------------------------------------------------------------------

constexpr const char* Hook = "D-5 . . . C-5 . A-4 . . . C-5 . D-5 . . . |"
                             "F-5 . . . D-5 . . . C-5 . A#4 . C-5 . . . |"
                             "C-5 . . . A-4 . F-4 . . . A-4 . C-5 . . . |"
                             "E-5 . . . D-5 . C-5 . . . . . G-4 . === .";
// Matches the hook for a bar and a half, then turns upward and peaks on A-5 in the third bar. The
// key-off on row 14 of the last bar frees the lead before the next order begins.
constexpr const char* Answer = "D-5 . . . C-5 . A-4 . . . C-5 . D-5 . . . |"
                               "F-5 . . . D-5 . . . F-5 . G-5 . F-5 . D-5 . |"
                               "C-5 . . . F-5 . A-5 . . . G-5 . F-5 . . . |"
                               "E-5 .*7 G-5 . . . E-5 . === .";
// Broken chords on every second row, following the same Dm Bb F C as the pads and bass; a change
// of chord has to be made in all of them.
constexpr const char* BellMain = "D-5 . F-5 . A-5 . D-6 . A-5 . F-5 . A-5 . D-6 . |"
                                 "D-5 . F-5 . A#5 . D-6 . A#5 . F-5 . A#5 . D-6 . |"
                                 "C-5 . F-5 . A-5 . C-6 . A-5 . F-5 . A-5 . C-6 . |"
                                 "C-5 . E-5 . G-5 . C-6 . G-5 . E-5 . G-5 . C-6 .";

// ---- the riff of the drive ------------------------------------------------------------------

constexpr const char* Riff = "A-4 . D-5 . A-4 . D-5 . E-5 . F-5 . E-5 . D-5 . |"
                             "G-4 . C-5 . G-4 . C-5 . D-5 . E-5 . D-5 . C-5 . |"
                             "F-4 . A#4 . F-4 . A#4 . C-5 . D-5 . C-5 . A#4 . |"
                             "E-4 . A-4 . C#5 . E-5 . . . C#5 . A-4 . E-4 .";

// ---- the theme of the ball cloud: a chord to each order -------------------------------------

constexpr const char* ArpBbMaj7 = "A#3 . F-4 . A-4 . D-5 . A-4 . F-4 . D-4 . F-4 . |"
                                  "A#3 . F-4 . A-4 . D-5 . A-4 . F-4 . D-4 . F-4 . |"
                                  "A#3 . F-4 . A-4 . D-5 . A-4 . F-4 . D-4 . F-4 . |"
                                  "A#3 . F-4 . A-4 . D-5 . A-4 . F-4 . D-4 . F-4 .";
// Same shape as the Bb arpeggio: up four chord notes, back down two, then a low turn. One bar is
// written four times because the chord lasts the whole order.
constexpr const char* ArpGm7 = "G-3 . D-4 . F-4 . A#4 . F-4 . D-4 . A#3 . D-4 . |"
                               "G-3 . D-4 . F-4 . A#4 . F-4 . D-4 . A#3 . D-4 . |"
                               "G-3 . D-4 . F-4 . A#4 . F-4 . D-4 . A#3 . D-4 . |"
                               "G-3 . D-4 . F-4 . A#4 . F-4 . D-4 . A#3 . D-4 .";
// F, C, E and A: the E is the major seventh, which the second pad holds underneath.
constexpr const char* ArpFMaj7 = "F-3 . C-4 . E-4 . A-4 . E-4 . C-4 . A-3 . C-4 . |"
                                 "F-3 . C-4 . E-4 . A-4 . E-4 . C-4 . A-3 . C-4 . |"
                                 "F-3 . C-4 . E-4 . A-4 . E-4 . C-4 . A-3 . C-4 . |"
                                 "F-3 . C-4 . E-4 . A-4 . E-4 . C-4 . A-3 . C-4 .";
// The G is the seventh and the C# the third, the same two notes the pads hold in order 13.
constexpr const char* ArpA7 = "A-3 . E-4 . G-4 . C#5 . G-4 . E-4 . C#4 . E-4 . |"
                              "A-3 . E-4 . G-4 . C#5 . G-4 . E-4 . C#4 . E-4 . |"
                              "A-3 . E-4 . G-4 . C#5 . G-4 . E-4 . C#4 . E-4 . |"
                              "A-3 . E-4 . G-4 . C#5 . G-4 . E-4 . C#4 . E-4 .";
// Despite the plain name the C makes this a Dm7, in agreement with the C-4 the second pad holds in
// order 14.
constexpr const char* ArpDm = "D-4 . A-4 . C-5 . F-5 . C-5 . A-4 . F-4 . A-4 . |"
                              "D-4 . A-4 . C-5 . F-5 . C-5 . A-4 . F-4 . A-4 . |"
                              "D-4 . A-4 . C-5 . F-5 . C-5 . A-4 . F-4 . A-4 . |"
                              "D-4 . A-4 . C-5 . F-5 . C-5 . A-4 . F-4 . A-4 .";
// E takes the place of C, matching the E-4 held by the second pad in order 9.
constexpr const char* ArpDmAdd9 = "D-4 . A-4 . E-5 . F-5 . E-5 . A-4 . F-4 . A-4 . |"
                                  "D-4 . A-4 . E-5 . F-5 . E-5 . A-4 . F-4 . A-4 . |"
                                  "D-4 . A-4 . E-5 . F-5 . E-5 . A-4 . F-4 . A-4 . |"
                                  "D-4 . A-4 . E-5 . F-5 . E-5 . A-4 . F-4 . A-4 .";

// The bass of the half-time theme: the root held, a push before the next bar.
constexpr const char* BassHalfBb = "A#1 .*9 A#1 . . F-2 . . | A#1 .*7 A#2 . . . F-2 . . . |"
                                   "A#1 .*9 A#1 . . F-2 . . | A#1 .*7 A#2 . . . F-2 . . .";
// As for Bb: the root, then the fifth (D) as the push. Each bar still adds up to sixteen rows: 1 +
// 9 + 1 + 2 + 1 + 2 in the first, 1 + 7 + 4 + 4 in the second.
constexpr const char* BassHalfG = "G-1 .*9 G-1 . . D-2 . . | G-1 .*7 G-2 . . . D-2 . . . |"
                                  "G-1 .*9 G-1 . . D-2 . . | G-1 .*7 G-2 . . . D-2 . . .";
constexpr const char* BassHalfF = "F-2 .*9 F-2 . . C-3 . . | F-2 .*7 F-3 . . . C-3 . . . |"
                                  "F-2 .*9 F-2 . . C-3 . . | F-2 .*7 F-3 . . . C-3 . . .";
// The final push is C#2 and not the fifth, E-2: it sits a semitone under the D-2 that opens the
// next order.
constexpr const char* BassHalfA = "A-1 .*9 A-1 . . E-2 . . | A-1 .*7 A-2 . . . E-2 . . . |"
                                  "A-1 .*9 A-1 . . E-2 . . | A-1 .*7 A-2 . . . C#2 . . .";
constexpr const char* BassHalfD = "D-2 .*9 D-2 . . A-2 . . | D-2 .*7 D-3 . . . A-2 . . . |"
                                  "D-2 .*9 D-2 . . A-2 . . | D-2 .*7 D-3 . . . A-2 . . .";

// One order after another; order i plays pattern i.
std::vector<Order> Orders() {
    // Volume effects span orders here. The title pads start at v00 and rise by 2 on 16 rows to 32,
    // then EB2 on 16 rows brings them back to 0. In order 15 ten H01 rows each lower the global
    // volume on five of their six ticks, from 64 to 14. Global volume outlasts a pattern, so the
    // G40 on the first pad note of order 16 is what brings the finale back to full level.
    std::vector<Order> o;

    // 0: the title fades in over rows 0-15 and out from row 48.
    o.push_back({64,
                 {{BassChannel, PadInstrument, "D-3v00EA2 ...EA2*15 | .*16 | .*16 | ...EB2*16"},
                  PadA("F-3v00EA2 ...EA2*15 | .*16 | .*16 | ...EB2*16"),
                  PadB("A-3v00EA2 ...EA2*15 | .*16 | .*16 | ...EB2*16"),
                  Bell(".*16 | D-5v18 . . . C-5v16 . A-4v14 . . . C-5v16 . D-5v18 . . . |"
                       "F-5v18 .*7 D-5v14 .*7 | .*16"),
                  Echo(".*16 | . . . D-5v08 . . . C-5v07 . A-4v06 . . . C-5v07 . D-5v08 |"
                       ". . . F-5v08 .*7 D-5v06 .*4 | .*16")}});

    // 1: the build-up under the presents.
    o.push_back(
        {64,
         {Kick("k...k...k...k...|k...k...k...k...|K...K...K...K...|K...K...K...K..."),
          Snare("................|................|................|b...b...c.c.dddd"),
          Hats("................|................|h.h.h.h.h.h.h.h.|H.h.H.h.H.h.H.h."),
          Bass(".*16 | .*16 |"
               "F-2 . . F-2 . . F-3 . . . F-2 . E-3 . C-3 . |"
               "C-2 . . C-2 . . C-3 . . . C-2 . D-2 . E-2 ."),
          PadA(PadAMain), PadB(PadBMain),
          Bell("D-4v10 . F-4v10 . A-4v12 . D-5v12 . A-4v12 . F-4v12 . A-4v14 . D-5v14 . |"
               "D-4v14 . F-4v14 . A#4v16 . D-5v16 . A#4v16 . F-4v16 . A#4v18 . D-5v18 . |"
               "C-4v18 . F-4v18 . A-4v20 . C-5v20 . A-4v20 . F-4v20 . A-4v22 . C-5v22 . |"
               "C-4v22 . E-4v22 . G-4v24 . C-5v24 . G-4v26 . E-4v26 . G-4v28 . C-5v28 .")}});

    // 2-4: the main groove under the three credits.
    o.push_back({64,
                 {Kick(KickGroove), Snare(SnareGroove), Hats(HatsGroove), Bass(BassMain),
                  PadA(PadAMain), PadB(PadBMain), Lead(Hook)}});
    // The answer continues the phrase, so the hats come in without a crash; drums, bass and pads
    // otherwise repeat order 2.
    o.push_back({64,
                 {Kick(KickGroove), Snare(SnareGroove), Hats(HatsGrooveOn), Bass(BassMain),
                  PadA(PadAMain), PadB(PadBMain), Lead(Answer)}});
    // The crash returns with the hook, and the bell arpeggios are the one addition to order 2.
    o.push_back({64,
                 {Kick(KickGroove), Snare(SnareGroove), Hats(HatsGroove), Bass(BassMain),
                  PadA(PadAMain), PadB(PadBMain), Lead(Hook), Bell(BellMain)}});

    // 5: the cross-fade (rows 0-31), then the breakdown under the greetings.
    o.push_back({64,
                 {Kick("K.....K...K.....|K.....K...K...k.|................|................"),
                  Snare("....S.......S...|....S..g....S...|................|................"),
                  Hats("H.h.H.hhH.h.H.ho|H.h.H.hhH.h.H.ho|h...h...h...h...|h...h...h...h..."),
                  Bass("D-2 . . D-2 . . D-3 . . . D-2 . C-3 . A-2 . |"
                       "A#1 . . A#1 . . A#2 . . . A#1 . A-2 . F-2 . |"
                       "F-2 .*15 | C-2 .*15"),
                  PadA(PadAMain), PadB(PadBMain),
                  Lead("D-5 . . . C-5 . A-4 . . . C-5 . D-5 . . . |"
                       "F-5 . . . D-5 . . . C-5 . A#4 . C-5 . === . | .*16 | .*16"),
                  Bell(".*16 | .*16 |"
                       "C-4 . F-4 . A-4 . C-5 . A-4 . F-4 . A-4 . C-5 . |"
                       "C-4 . E-4 . G-4 . C-5 . G-4 . E-4 . G-4 . C-5 .")}});

    // 6: the bell sings the hook; as the screen fades to black a riser leads into the drive.
    o.push_back({64,
                 {Snare("................|................|a.......a...a...|a.a.b.b.c.c.dddd"),
                  Hats("h...h...h...h...|h...h...h...h...|h...h...h...h...|h.h.h.h.H.H.H.H."),
                  Bass("D-2 .*15 | A#1 .*15 | F-2 .*15 | A-1 .*15"),
                  PadA("F-3 .*15 | D-3 .*15 | A-3 .*15 | C#3 .*15"),
                  PadB("A-3 .*15 | F-3 .*15 | C-4 .*15 | E-3 .*15"),
                  Bell("D-5v30 . . . C-5v2C . A-4v2C . . . C-5v2C . D-5v30 . . . |"
                       "F-5v30 . . . D-5v2C . . . C-5v2C . A#4v2C . C-5v2C . . . |"
                       "C-5v28 . . . A-4v24 . F-4v24 . . . A-4v24 . C-5v28 . . . |"
                       "E-5v20 .*7 C#5v18 .*7"),
                  Echo(". . . D-5v10 . . . C-5v0E . A-4v0E . . . C-5v0E . D-5v10 |"
                       ". . . F-5v10 . . . D-5v0E . . . C-5v0E . A#4v0E . C-5v0E |"
                       ". . . C-5v0E . . . A-4v0C . F-4v0C . . . A-4v0C . C-5v0E |"
                       ". . . E-5v0C .*7 C#5v0A .*4")}});

    // 7-8: the drive of the tunnel.
    o.push_back({64,
                 {Kick(KickDrive), Snare(SnareDrive7), Hats(HatsDrive), Bass(BassDrive),
                  PadA(PadADrive), PadB(PadBDrive), Lead(Riff)}});
    // The riff moves from the lead to the bell, which frees the lead for long notes above it. The
    // lead is released on row 62, just before the quiet order, while the snare plays its fill.
    o.push_back({64,
                 {Kick(KickDrive), Snare(SnareDrive8), Hats(HatsDrive), Bass(BassDrive),
                  PadA(PadADrive), PadB(PadBDrive),
                  Lead("A-5 .*7 F-5 .*3 D-5 . E-5 . | E-5 .*7 G-5 .*3 E-5 . C-5 . |"
                       "D-5 .*7 F-5 .*3 A#4 . D-5 . | C#5 .*7 E-5 .*5 === ."),
                  Bell(Riff)}});

    // 9: a quiet Dm for the cross-fade into part four.
    o.push_back({64,
                 {Kick("K...............|K...............|K...............|K.........K...k."),
                  Hats("x...h...h...h...|h...h...h...h...|h.h.h.h.h.h.h.h.|h.h.h.h.h.h.hoh."),
                  Bass("D-2 .*15 | D-2 .*15 | D-2 .*15 | D-2 .*7 A-1 .*7"), PadA("F-3 .*63"),
                  PadB("E-4 .*63"), Lead("=== .*63"), Bell(ArpDmAdd9)}});

    // 10-14: the new theme, a chord to each morph.
    o.push_back({64,
                 {Kick(KickHalf), Snare(SnareHalf), Hats(HatsHalfIn), Bass(BassHalfBb),
                  PadA("D-3 .*63"), PadB("A-3 .*63"),
                  Lead("D-5v24 . . . F-5v24 . . . A-5v28 . . . . . G-5v24 . |"
                       "F-5v24 .*7 D-5v20 .*7 |"
                       "C-5v24 . . . D-5v24 . . . F-5v28 . . . A-5v2C . . . | G-5v28 .*15"),
                  Bell(ArpBbMaj7)}});
    // Gm7. The pads hold only the third (A#) and the seventh (F); the root comes from the bass and
    // the arpeggio.
    o.push_back({64,
                 {Kick(KickHalf), Snare(SnareHalf), Hats(HatsHalfIn), Bass(BassHalfG),
                  PadA("A#2 .*63"), PadB("F-3 .*63"),
                  Lead("A#4 . . . D-5 . . . F-5 . . . . . E-5 . | D-5 .*7 A#4 .*7 |"
                       "A-4 . . . A#4 . . . D-5 . . . F-5 . . . | E-5 .*7 D-5 .*7"),
                  Bell(ArpGm7)}});
    // Fmaj7, with A and E in the pads. Each pad voice moves down just a semitone from the Gm7
    // before.
    o.push_back({64,
                 {Kick(KickHalf), Snare(SnareHalf), Hats(HatsHalfIn), Bass(BassHalfF),
                  PadA("A-2 .*63"), PadB("E-3 .*63"),
                  Lead("C-5 . . . E-5 . . . G-5 . . . . . F-5 . | E-5 .*7 C-5 .*7 |"
                       "A-4 . . . C-5 . . . E-5 . . . G-5 . . . | A-5 .*15"),
                  Bell(ArpFMaj7)}});
    // A7, with C# and G in the pads: the tension that order 14 resolves.
    o.push_back({64,
                 {Kick(KickHalf), Snare(SnareHalf), Hats(HatsHalfIn), Bass(BassHalfA),
                  PadA("C#3 .*63"), PadB("G-3 .*63"),
                  Lead("E-5 . . . D-5 . . . C#5 . . . . . A-4 . | E-5 .*7 D-5 . . . C#5 . . . |"
                       "A-4 . . . C#5 . . . E-5 . . . G-5 . . . | F-5 .*7 E-5 .*3 C#5 .*3"),
                  Bell(ArpA7)}});
    // The theme comes home to Dm. The key-off on row 60 matters because order 15 has no lead
    // track, so nothing there would end a lead note still held.
    o.push_back({64,
                 {Kick(KickHalf), Snare(SnareHalf), Hats(HatsHalfIn), Bass(BassHalfD),
                  PadA("F-3 .*63"), PadB("C-4 .*63"),
                  Lead("D-5 . . . F-5 . . . A-5 . . . . . G-5 . | F-5 .*7 E-5 . . . D-5 . . . |"
                       "A-4 .*7 F-5 . . . E-5 . . . | D-5 .*11 === . . ."),
                  Bell(ArpDm)}});

    // 15: everything fades (a global volume slide) with the screen.
    o.push_back({64,
                 {Kick(KickHalf), Snare(SnareHalf), Hats(HatsHalf),
                  Bass("A#1 .*9 A#1 . . F-2 . . | A#1 .*7 A#2 . . . F-2 . . . |"
                       "A-1 .*9 A-1 . . E-2 . . | A-1 .*7 A-2 . . . E-2 . . ."),
                  PadA("D-3 . . . ...H01 .*7 ...H01 . . . | . . . . ...H01 .*7 ...H01 . . . |"
                       "C#3 . ...H01 .*4 ...H01 .*4 ...H01 .*3 | . . ...H01 .*4 ...H01 .*4 "
                       "...H01 .*3"),
                  PadB("A-3 .*15 | .*16 | G-3 .*15 | .*16"),
                  Bell("A#3 . F-4 . A-4 . D-5 . A-4 . F-4 . D-4 . F-4 . |"
                       "A#3 . F-4 . A-4 . D-5 . A-4 . F-4 . D-4 . F-4 . |"
                       "A-3 . E-4 . G-4 . C#5 . G-4 . E-4 . C#4 . E-4 . |"
                       "A-3 . E-4 . G-4 . C#5 . G-4 . E-4 . C#4 . E-4 .")}});

    // 16-19: the finale: the groove returns at full volume, then the hook and its answer.
    o.push_back(
        {64,
         {Kick(KickGroove), Snare(SnareGroove), Hats(HatsGroove), Bass(BassMain),
          PadA("F-3G40 .*15 | D-3 .*15 | A-3 .*15 | E-3 .*15"), PadB(PadBMain), Bell(BellMain)}});
    // The same tracks as order 2. The full level comes from the G40 in order 16, so this order
    // would play faded if that effect were removed.
    o.push_back({64,
                 {Kick(KickGroove), Snare(SnareGroove), Hats(HatsGroove), Bass(BassMain),
                  PadA(PadAMain), PadB(PadBMain), Lead(Hook)}});
    // Order 3 again, with the bell arpeggios added on top.
    o.push_back({64,
                 {Kick(KickGroove), Snare(SnareGroove), Hats(HatsGrooveOn), Bass(BassMain),
                  PadA(PadAMain), PadB(PadBMain), Lead(Answer), Bell(BellMain)}});
    // The same tracks as order 4, as the fullest point before the groove falls away.
    o.push_back({64,
                 {Kick(KickGroove), Snare(SnareGroove), Hats(HatsGroove), Bass(BassMain),
                  PadA(PadAMain), PadB(PadBMain), Lead(Hook), Bell(BellMain)}});

    // 20: the groove falls away while the scene cross-fades into the end screen.
    o.push_back(
        {64,
         {Kick("K.....K...K.....|K.....K...K...k.|K...............|................"),
          Snare("....S.......S...|....S..g....S...|................|................"),
          Hats("x...H.hhH.h.H.ho|H.h.H.hhH.h.H.ho|h...h...h...h...|h.......h......."),
          Bass("D-2 . . D-2 . . D-3 . . . D-2 . C-3 . A-2 . |"
               "A#1 . . A#1 . . A#2 . . . A#1 . A-2 . F-2 . | F-2 .*15 | C-2 .*15"),
          PadA(PadAMain), PadB(PadBMain),
          Lead("D-5 . . . C-5 . A-4 . . . C-5 . D-5 . . . |"
               "F-5 . . . D-5 . . . C-5 . A#4 . C-5 . === . | .*16 | .*16"),
          Bell(".*16 | .*16 |"
               "C-4 . F-4 . A-4 . C-5 . A-4 . F-4 . A-4 . C-5 . |"
               "C-4v18 . E-4v18 . G-4v16 . C-5v16 . G-4v14 . E-4v14 . G-4v12 . C-5v12 .")}});

    // 21: the end screen: the hook slowly, the last chord rings.
    o.push_back({64,
                 {Hats("x...............|................|................|x..............."),
                  Bass("D-2 .*15 | A#1 .*15 | C-2 .*15 | D-2 .*11 === . . ."),
                  PadA("F-3 .*15 | D-3 .*15 | E-3 .*15 | F-3 .*7 ...EB4*8"),
                  PadB("A-3 .*15 | F-3 .*15 | G-3 .*15 | A-3 .*7 ...EB4*8"),
                  Bell("D-5v24 .*7 C-5v20 .*3 A-4v20 .*3 | F-5v24 .*7 D-5v20 .*7 |"
                       "E-5v20 .*7 G-4v18 .*7 | D-5v24 .*15"),
                  Echo(". . . D-5v0C .*7 C-5v0A . . . A-4v0A | . . . F-5v0C .*7 D-5v0A .*4 |"
                       ". . . E-5v0A .*7 G-4v09 .*4 | . . . D-5v0C .*12")}});

    // 22: the show ends here; the tails release.
    o.push_back(
        {LastOrderRows, {Bass("=== .*15"), PadA("=== .*15"), PadB("=== .*15"), Lead("=== .*15")}});
    // 23 orders, 0 to 22. All but the last have 64 rows; the last takes its length from
    // LastOrderRows, and its texts spell out sixteen rows.
    return o;
}

// Builds the grid for one order. The index is used only to say where a bad text was found; it does
// not affect the cells.
xm::Pattern MakePattern(const Order& order, int index) {
    xm::Pattern p;
    p.rows = order.rows;
    // Row-major: all channels of row 0, then all of row 1. Starting from empty cells lets an order
    // leave out the channels it does not use.
    p.cells.assign(static_cast<size_t>(order.rows) * ChannelCount, xm::Cell{});
    for (const Track& t : order.tracks) {
        std::vector<xm::Cell> column;
        try {
            // Instrument 0 picks the drum parser, so a melodic track must carry a number of 1 or
            // more. Both parsers give back one column, indexed by row.
            column = t.instrument ? notes::ParseTrack(t.text, t.instrument, order.rows)
                                  : notes::ParseDrums(t.text, Kit, order.rows);
        } catch (const std::invalid_argument& e) {
            // The parser knows only the text, so the place is added here, for example (order 7,
            // channel 3). Other exception types pass through unchanged.
            throw std::invalid_argument(std::string(e.what()) + " (order " + std::to_string(index) +
                                        ", channel " + std::to_string(t.channel) + ")");
        }
        // Reads column[r] for every row, so the parsed column must hold at least order.rows cells.
        for (int r = 0; r < order.rows; ++r) {
            // Row times channel count plus channel: with 8 channels, channel 3 of row 2 would be
            // cell 19. The channel has to lie between 0 and ChannelCount - 1, or the write lands
            // in another row or past the end.
            p.cells[static_cast<size_t>(r) * ChannelCount + static_cast<size_t>(t.channel)] =
                column[static_cast<size_t>(r)];
        }
    }
    return p;
}

} // namespace

// Builds the whole module afresh on each call. A mistake in any note text surfaces here as
// std::invalid_argument, and no partly built module is returned.
xm::Module Sandglass() {
    xm::Module m;
    m.name = "Sandglass";
    m.channels = ChannelCount;
    // Ticks per row. At 125 BPM a tick lasts 2.5 / 125 = 0.02 s, so a row takes 0.12 s, a bar 1.92
    // s and a 64-row order 7.68 s. Changing the speed also alters how far per-tick slides such as
    // H01 travel.
    m.speed = 6;
    m.bpm = 125;
    // When the song loops, it goes back to the title order.
    m.restart = 0;
    // The position here is the instrument number, counted from 1 because 0 means no instrument:
    // kick 1, snare 2, up to the right pad at 10. The instrument constants used by the tracks must
    // follow this order, so add new sounds at the end.
    m.instruments = {synth::Kick(),
                     synth::Snare(),
                     synth::ClosedHat(),
                     synth::OpenHat(),
                     synth::Crash(),
                     synth::Bass(),
                     synth::Pad("pad left", 84),
                     synth::Lead(),
                     synth::Bell(),
                     synth::Pad("pad right", 172)};
    const std::vector<Order> orders = Orders();
    for (size_t i = 0; i < orders.size(); ++i) {
        m.patterns.push_back(MakePattern(orders[i], static_cast<int>(i)));
        // Order i plays pattern i, even where two orders hold the same music, so one can be edited
        // without touching the other. The entry is a single byte, which limits this scheme to 256
        // orders.
        m.orders.push_back(static_cast<uint8_t>(i));
    }
    return m;
}

} // namespace song
