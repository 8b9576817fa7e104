// The sound library: XM modules rendered by libopenmpt, played on a background
// thread to an SDL audio device, to the no-sound output, or (capture) to a
// caller-driven offline output. Operations in the order of a run:
//   Startup, [setup dialog], Init (or SetOption 13 and Init again),
//   LoadModule, StartBackgroundPlay, PlayModule, GetPlayStatus..., StopModule,
//   StopBackgroundPlay, FreeModule, Close.
// All operations are for the main thread only; the player's thread is internal.
//
// The status is the audible music: the row of the sample being heard now,
// not the row the renderer has reached. At the end of a song played once the
// status keeps the last position and row. `sync` is always 0 (no module of
// this show sets one); `loopCount` counts restarts of a looped song.
//
// Hooks for other programs and tests, both set before use and main thread only:
//   UseOfflineOutput: no device and no thread; the music follows a virtual
//     clock that the caller gives (its samples go to a sink), or advances by
//     whole sample frames on RenderOffline.
//   SetScriptedStatus: GetPlayStatus returns what a given function says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::sound {

struct Module;               // a loaded module, owned by the library until FreeModule
using PlayHandle = uint32_t; // 0 = none

// The play status, as the demo's PlayStatus record: five 32-bit fields.
struct PlayStatus {
    uint32_t position;  // order position of the music being heard now
    uint32_t pattern;   // pattern at that position
    uint32_t row;       // row within that pattern
    uint32_t sync;      // last sync value; always 0
    uint32_t loopCount; // times the song has restarted
};

inline constexpr int OptionForceNoSound = 13;

// The largest module file LoadModule reads: far above any real XM module.
inline constexpr uint64_t MaxModuleBytes = 64ull << 20;

// Sample format of every output: interleaved stereo, signed 16-bit.
inline constexpr int OutputChannels = 2;
inline constexpr int OfflineRate = 48000;

// The device's volume goes in steps of a tenth: 0 (silent) to VolumeSteps (full).
inline constexpr int VolumeSteps = 10;

// Brings up SDL's audio subsystem if it can. Call once before anything else;
// a second call does nothing. Never fails: Init reports what did not work.
void Startup();

// Opens the output: the offline output when chosen, the no-sound output when
// option 13 is set, else the audio device of the setup dialog's choices.
// Returns 1 on success and 0 when no usable device opens (nothing stays open).
// Calling it again after a success does nothing and returns 1.
int Init();

// OptionForceNoSound with a nonzero value makes the next Init use the no-sound
// output, which always succeeds. Other options are ignored.
void SetOption(int option, int value);

// Loads a module file. Returns null when the file is missing, cannot be read,
// is not a regular file, is empty or larger than MaxModuleBytes, or is not a
// module that libopenmpt plays; then `why`, when given, receives the reason
// as a line that names the file ("cannot open 'x.xm': No such file or
// directory"). The handle lives until FreeModule.
Module* LoadModule(const char* fileName, std::string* why = nullptr);

// The time from the start of the module file `fileName` to order position
// `position`, row 0, in microseconds, as the module's own timing places it
// (played once from order 0). nullopt when the file is no module LoadModule
// would take or the song has no such position. Reads the file anew; any thread.
std::optional<uint64_t> TimeToPosition(const char* fileName, uint32_t position);

// Starts the player thread (for the offline output: makes the caller's
// RenderOffline the player). `pollRate` 0 selects the default; any other value
// is accepted and ignored (the player is driven by its output, not by polls).
void StartBackgroundPlay(int pollRate);

// Starts `module` from order 0, row 0 and returns a play handle (nonzero), or
// 0 when `module` is null or Init has not succeeded. `loop` true plays the
// song for ever, restarting from its restart position; false plays it once
// and then keeps the last position and row. Playing a module stops the one
// playing before. Music advances only once the background player runs.
PlayHandle PlayModule(Module* module, bool loop);

// Fills `*status` for the music heard `aheadNs` nanoseconds from now (the
// moment the picture drawn from it reaches the screen; 0: now) and returns
// true; returns false with `*status` unchanged when `handle` is not the
// current play handle (a scripted status, when set, is returned for any
// handle). What is heard is what the output has been handed, minus what the
// device and the sound server still hold by their own report (none where
// they report nothing), minus SANDGLASS_AV_OFFSET_MS for a device; offline,
// exactly the frame due by the clock then. The frame heard never moves
// backwards between two calls for the same play handle, so the position and
// row go back only where the song itself restarts. After StopModule the
// handle stays current and reports what was last heard.
bool GetPlayStatus(PlayHandle handle, PlayStatus* status, int64_t aheadNs = 0);

// Stops the music of `handle` (output goes silent); the status keeps what was
// last heard. A stale or zero handle is ignored.
void StopModule(PlayHandle handle);

// Pauses (true) or resumes (false) the music of `handle`: while paused the
// output is silent and takes no music, so the status stops on what was heard
// last and the music resumes from the very next sample. A stale or zero
// handle, or the offline output, is ignored. PlayModule and StopModule end a
// pause.
void PauseModule(PlayHandle handle, bool paused);
bool ModulePaused(); // the current play is paused

// The volume of the audio device, 0..VolumeSteps (clamped): applied only to
// the samples handed to the device, never to the status, the no-sound output
// or the offline output (whose WAV stays as it was). Holds for the process,
// across Close. Any thread.
void SetVolume(int steps);
int Volume();

// Stops and joins the player thread. Safe without a running player.
void StopBackgroundPlay();

// Frees a module from LoadModule. A module that is still playing is stopped
// first. Null is ignored.
void FreeModule(Module* module);

// Stops everything, closes the output and frees every module still loaded.
// Afterwards Startup and Init may be called again (tests do).
void Close();

// One line naming what really plays the music, with versions.
const char* CreditLine();

// ---- Offline output (the capture program) ---------------------------------

// A virtual clock for the offline output and where its samples go.
struct OfflineClock {
    std::function<uint64_t()> ticks; // the clock's count now; read, never advanced
    uint64_t frequency = 0;          // counts per second
    // Receives every frame rendered, in order, frames * OutputChannels samples.
    std::function<void(const int16_t* samples, size_t frames)> sink;
    // libopenmpt's interpolation filter length (1, 2, 4, 8); 0: the setup's
    // choice. The rows' timing is the same for every filter, so a caller that
    // reads only the status can take the cheapest (1, nearest).
    int interpolation = 0;
};

// Chooses the offline output for the next Init: no device, no thread, 48000 Hz
// 16-bit stereo, deterministic. Call before Init.
// With a clock (ticks set): frame 0 is the clock's count at
// StartBackgroundPlay, and frame f is due at count origin + f * frequency /
// 48000. Before GetPlayStatus, PlayModule, StopModule and StopBackgroundPlay
// the library renders every frame due by the clock's count now and hands it
// to the sink; so a play starts, and the status reports the row of, exactly
// the frame due now. RenderOffline is then refused.
// Without a clock: the caller advances the music with RenderOffline, and the
// status reports exactly the row of the next frame it will hand out.
void UseOfflineOutput(OfflineClock clock = {});

// With a clock: the clock's count at frame 0 of the offline output, set by
// StartBackgroundPlay; 0 before. The capture lines its pictures up with it.
uint64_t OfflineOriginTicks();

// Advances the playing music by `frames` sample frames and writes them to
// `out` (frames * OutputChannels samples). Silence when nothing plays or the
// song has ended. Returns the number of frames written (always `frames`), or
// 0 when the offline output without a clock is not the active one or the
// player is not started. Main thread only.
size_t RenderOffline(int16_t* out, size_t frames);

// ---- Scripted status (tests of the show) ----------------------------------

// While `source` is set, GetPlayStatus(any handle) fills the status with
// `source()` and returns true; nothing else of the library changes. Pass an
// empty function to go back to the real status. Main thread only.
void SetScriptedStatus(std::function<PlayStatus()> source);

} // namespace platform::sound
