// The sound library's front: the operations of a run over the player core and
// its outputs, the module store, the play handle and the two hooks.
//
//   State           one SoundState with static storage
//   Player thread   the loop that renders ahead and paces the no-sound output
//   Operations      Startup ... Close, in the order of a run
//   Hooks           offline output, scripted status
#include "platform/sound.h"
#include "platform/sdl_init.h"

#include <SDL.h>
#include <fcntl.h>
#include <libopenmpt/libopenmpt.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sound_core.h"
#include "platform/sound_outputs.h"
#include "platform/sound_setup.h"
#include "platform/web/page.h"

namespace platform::sound {

struct Module {
    std::unique_ptr<openmpt::module> music;
    uint32_t firstPattern = 0; // the pattern of order 0, shown before the first row is heard
};

namespace {

using detail::Label;
using detail::Player;

enum class OutputKind { None, Device, NoSound, Offline };

// ---- State ------------------------------------------------------------------

// What one session of the library knows, from Startup to Close: plain values
// only, so Close ends the session by assigning a fresh one.
struct SessionState {
    bool started = false;
    bool ownsSdlAudio = false;
    bool forceNoSound = false;
    bool offlineChosen = false;
    OfflineClock offlineClock;            // ticks set: the offline output follows it
    uint64_t originTicks = 0;             // the clock's count at frame 0
    OutputKind output = OutputKind::None; // as Init opened it
    int avOffsetMs = 0;                   // the device's latency beyond its report
    detail::NoSoundOutput noSound;

    bool backgroundPlay = false; // StartBackgroundPlay was called

    PlayHandle handle = 0; // the current play
    Module* playing = nullptr;
    bool stopped = false;
    PlayStatus frozen{};
    uint64_t lastHeard = 0;
    Label initial;
    PlayHandle nextHandle = 0;
};

// The session, and what Close releases by itself (the player, the device, the
// thread and its wake-up, the modules) or keeps (the scripted status, a seam).
struct SoundState : SessionState {
    std::unique_ptr<Player> player;
    detail::DeviceOutput device;

    std::thread thread;          // the player, for the device and no-sound outputs
    detail::AheadRenderer ahead; // the offline output's player, rendering ahead
    std::atomic<bool> quit{false};
    std::mutex wakeLock;
    std::condition_variable wake;

    std::vector<std::unique_ptr<Module>> modules;

    std::function<PlayStatus()> scripted;
};

SoundState& State() {
    static SoundState state;
    return state;
}

uint32_t PlayIdOf(PlayHandle handle) {
    return handle & 0xFFFF; // as the mark ring stores it
}

// ---- Player thread ------------------------------------------------------------

void PlayerLoop(SoundState& s, OutputKind kind) {
    Player& player = *s.player;
    if (kind == OutputKind::NoSound) {
        StartNoSound(s.noSound, player, detail::NowNs());
    }
    bool paused = false; // as the no-sound output last saw it
    while (!s.quit.load(std::memory_order_acquire)) {
        player.ApplyCommands();
        player.Fill();
        int64_t now = detail::NowNs();
        if (kind == OutputKind::NoSound && paused != player.Paused()) {
            paused = player.Paused();
            if (!paused) {
                StartNoSound(s.noSound, player, now); // on from where it was heard
            }
        }
        if (kind == OutputKind::Device && DeviceLost(s.device)) {
            // Silenced, not closed: closing can block for a buffer's length,
            // and the music must not wait. Close() closes it.
            PauseDevice(s.device);
            now = detail::NowNs();
            StartNoSound(s.noSound, player, now);
            kind = OutputKind::NoSound;
            std::fprintf(stderr, "sound: the audio device was lost; the music goes on without "
                                 "sound output\n");
            std::fflush(stderr);
        }
        if (kind == OutputKind::NoSound && !paused) {
            StepNoSound(s.noSound, player, now);
        }
        std::unique_lock<std::mutex> lock(s.wakeLock);
        s.wake.wait_for(lock, std::chrono::milliseconds(1));
    }
}

bool PlayerThreadRuns(const SoundState& s) {
    return s.thread.joinable();
}

// Waits until the player has applied every command posted so far; without a
// player thread, the caller applies them itself.
void SyncCommands(SoundState& s, uint64_t sequence) {
    if (!PlayerThreadRuns(s)) {
        s.player->ApplyCommands();
        return;
    }
    { std::lock_guard<std::mutex> lock(s.wakeLock); }
    s.wake.notify_one();
    while (s.player->AppliedSequence() < sequence) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool ClockDriven(const SoundState& s) {
    return s.output == OutputKind::Offline && s.offlineClock.ticks && s.offlineClock.frequency;
}

// The offline output on a clock: the frames due by the clock `aheadNs` from now.
uint64_t DueFrames(const SoundState& s, int64_t aheadNs) {
    const uint64_t frequency = s.offlineClock.frequency;
    const int64_t ahead = int64_t((__int128)aheadNs * frequency / 1'000'000'000);
    const uint64_t at = s.offlineClock.ticks() + uint64_t(ahead);
    const uint64_t elapsed = at > s.originTicks ? at - s.originTicks : 0;
    return uint64_t((unsigned __int128)elapsed * OfflineRate / frequency);
}

// The offline output on a clock: renders every frame due by now into the sink.
void CatchUpWithClock(SoundState& s) {
    if (!ClockDriven(s) || !s.backgroundPlay) {
        return;
    }
    const uint64_t due = DueFrames(s, 0);
    std::vector<int16_t> block;
    while (s.player->Handed() < due) {
        const size_t n = size_t(std::min<uint64_t>(due - s.player->Handed(), 4096));
        block.resize(n * OutputChannels);
        // Without a sink the frames are only counted off, not copied.
        int16_t* out = s.offlineClock.sink ? block.data() : nullptr;
        detail::RenderOfflineFrames(*s.player, out, n, &s.ahead);
        if (out) {
            s.offlineClock.sink(out, n);
        }
    }
}

// In offline play the main thread is the player: commands take effect at the
// next frame handed out, not after what was rendered ahead.
void ApplyOfflineNow(SoundState& s) {
    if (s.output == OutputKind::Offline && s.backgroundPlay) {
        s.ahead.Stop();
        s.player->DropRenderedAhead();
        s.player->ApplyCommands();
        s.ahead.Start(*s.player);
    }
}

PlayStatus StatusNow(SoundState& s, int64_t aheadNs) {
    uint64_t heard = 0;
    if (s.output == OutputKind::Offline) {
        // On a clock, exactly the frame due then; the frame due now has just been handed.
        heard = ClockDriven(s) && s.backgroundPlay ? DueFrames(s, aheadNs)
                                                   : s.player->HeardAt(0, aheadNs);
        detail::RenderThrough(*s.player, heard, &s.ahead); // its label must be known, not guessed
    } else {
        if (s.output == OutputKind::Device) {
            aheadNs -= int64_t(s.avOffsetMs) * 1'000'000;
        }
        heard = s.player->HeardAt(detail::NowNs(), aheadNs);
    }
    s.lastHeard = std::max(heard, s.lastHeard);
    Label label;
    if (!s.player->LabelAt(s.lastHeard, &label) || label.playId != PlayIdOf(s.handle)) {
        label = s.initial; // the play has not been heard yet
    }
    return PlayStatus{label.position, label.pattern, label.row, 0, label.loopCount};
}

// Reads a whole module file: a regular file of 1..MaxModuleBytes bytes. A
// device, a pipe or a huge file is refused before it costs any memory; the
// open does not wait for a pipe's writer.
// Reads the whole module file; false with the reason in `why` when it cannot.
bool ReadModuleFile(const char* fileName, std::vector<char>* bytes, std::string* why) {
    const std::string quoted = std::string("'") + fileName + "'";
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } file{::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        *why = "cannot open " + quoted + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = "cannot load " + quoted + ": not a regular file";
        return false;
    }
    if (info.st_size <= 0 || uint64_t(info.st_size) > MaxModuleBytes) {
        *why = "cannot load " + quoted +
               (info.st_size <= 0
                    ? std::string(": the file is empty")
                    : ": the file is over " + std::to_string(MaxModuleBytes >> 20) + " MiB");
        return false;
    }
    bytes->resize(size_t(info.st_size));
    size_t got = 0;
    while (got < bytes->size()) { // a file that shrinks meanwhile is refused
        const ssize_t n = ::read(file.fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *why = "cannot read " + quoted + ": " +
                   (n < 0 ? std::strerror(errno) : "the file got shorter while it was read");
            return false;
        }
        got += size_t(n);
    }
    return true;
}

size_t FifoFramesFor(int rate, uint32_t deviceBufferFrames) {
    // Two device buffers and 60 ms: the player wakes every millisecond, and
    // the status looks up to a frame interval and a drawing past what the
    // device holds, whose labels are known once rendered.
    return 2 * size_t(deviceBufferFrames) + size_t(rate) * 3 / 50;
}

} // namespace

namespace detail {
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace detail

// ---- Operations ------------------------------------------------------------------

void Startup() {
    SoundState& s = State();
    if (s.started) {
        return;
    }
    s.started = true;
    if (!s.offlineChosen) { // the capture's sound is the same on every machine
        SetSoundSetup(PresetSoundSetup(std::getenv("SANDGLASS_AUDIO"), CurrentSoundSetup()));
    }
    // The offline output needs no audio device: SDL's audio (and the device
    // watcher it starts, which takes its time to stop) stays down.
    if (!s.offlineChosen && SDL_WasInit(SDL_INIT_AUDIO) == 0 &&
        platform::detail::InitSdlSubsystem(SDL_INIT_AUDIO) == 0) {
        s.ownsSdlAudio = true;
    }
}

int Init() {
    SoundState& s = State();
    if (s.player) {
        return 1;
    }
    Startup();
    const detail::OutputSettings settings = detail::ChosenSettings();
    if (s.offlineChosen) {
        // Some 4 s ahead (750 KB): enough for the renderer thread to bank
        // what the show's quick stretches would otherwise wait for.
        const int interpolation =
            s.offlineClock.interpolation ? s.offlineClock.interpolation : settings.interpolation;
        s.player = std::make_unique<Player>(OfflineRate, interpolation, 192000);
        s.output = OutputKind::Offline;
        return 1;
    }
    if (s.forceNoSound || settings.noSound) {
        s.player = std::make_unique<Player>(settings.rate, settings.interpolation,
                                            FifoFramesFor(settings.rate, 0));
        s.output = OutputKind::NoSound;
        return 1;
    }
    if (!OpenDevice(s.device, settings)) {
        return 0;
    }
    s.player = std::make_unique<Player>(s.device.rate, settings.interpolation,
                                        FifoFramesFor(s.device.rate, s.device.bufferFrames));
    s.output = OutputKind::Device;
    s.avOffsetMs = settings.avOffsetMs;
    return 1;
}

void SetOption(int option, int value) {
    if (option == OptionForceNoSound) {
        State().forceNoSound = value != 0;
    }
}

Module* LoadModule(const char* fileName, std::string* why) {
    std::string unused;
    std::string& reason = why != nullptr ? *why : unused;
    if (!fileName) {
        reason = "no module file named";
        return nullptr;
    }
    std::vector<char> bytes;
    if (!ReadModuleFile(fileName, &bytes, &reason)) {
        return nullptr;
    }
    auto module = std::make_unique<Module>();
    try {
        std::ostringstream quiet; // libopenmpt's load log; a failure is reported as null
        module->music = std::make_unique<openmpt::module>(bytes, quiet);
        if (module->music->get_num_orders() > 0) {
            module->firstPattern = uint32_t(std::max(0, module->music->get_order_pattern(0)));
        }
    } catch (const std::exception&) {
        reason = std::string("cannot load '") + fileName + "': not a module the player can read";
        return nullptr;
    }
    SoundState& s = State();
    s.modules.push_back(std::move(module));
    return s.modules.back().get();
}

std::optional<uint64_t> TimeToPosition(const char* fileName, uint32_t position) {
    std::vector<char> bytes;
    std::string why;
    if (!fileName || !ReadModuleFile(fileName, &bytes, &why)) {
        return std::nullopt;
    }
    try {
        std::ostringstream quiet;
        openmpt::module music(bytes, quiet);
        music.set_repeat_count(0);
        const double seconds = music.set_position_order_row(int32_t(position), 0);
        if (music.get_current_order() != int32_t(position) || !(seconds >= 0)) {
            return std::nullopt;
        }
        return uint64_t(seconds * 1e6 + 0.5);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void StartBackgroundPlay(int /*pollRate*/) {
    SoundState& s = State();
    if (!s.player || s.backgroundPlay) {
        return;
    }
    s.backgroundPlay = true;
    switch (s.output) {
    case OutputKind::Offline:
        s.player->ApplyCommands();
        if (ClockDriven(s)) {
            s.originTicks = s.offlineClock.ticks();
        }
        s.ahead.Start(*s.player);
        return;
    case OutputKind::Device:
        StartDevice(s.device, s.player.get());
        break;
    default:
        break;
    }
    s.quit.store(false, std::memory_order_release);
    s.thread = std::thread(PlayerLoop, std::ref(s), s.output);
}

PlayHandle PlayModule(Module* module, bool loop) {
    SoundState& s = State();
    if (!module || !s.player) {
        return 0;
    }
    CatchUpWithClock(s);
    do {
        ++s.nextHandle;
    } while (PlayIdOf(s.nextHandle) == 0);
    s.handle = s.nextHandle;
    s.playing = module;
    s.stopped = false;
    s.player->SetPaused(false);
    s.lastHeard = s.player->HeardAt(s.output == OutputKind::Offline ? 0 : detail::NowNs());
    s.initial = Label{0, module->firstPattern, 0, 0, PlayIdOf(s.handle)};
    s.player->PostPlay(module->music.get(), loop, PlayIdOf(s.handle));
    ApplyOfflineNow(s);
    return s.handle;
}

bool GetPlayStatus(PlayHandle handle, PlayStatus* status, int64_t aheadNs) {
    SoundState& s = State();
    if (s.scripted) {
        *status = s.scripted();
        return true;
    }
    if (handle == 0 || handle != s.handle || !s.player) {
        return false;
    }
    CatchUpWithClock(s);
    *status = s.stopped ? s.frozen : StatusNow(s, aheadNs);
    web::NotePlayStatus(*status);
    return true;
}

void StopModule(PlayHandle handle) {
    SoundState& s = State();
    if (handle == 0 || handle != s.handle || s.stopped || !s.player) {
        return;
    }
    CatchUpWithClock(s);
    s.frozen = StatusNow(s, 0);
    s.stopped = true;
    s.player->SetPaused(false);
    s.player->PostStop();
    ApplyOfflineNow(s);
}

void PauseModule(PlayHandle handle, bool paused) {
    SoundState& s = State();
    if (handle == 0 || handle != s.handle || s.stopped || !s.player ||
        s.output == OutputKind::Offline) {
        return;
    }
    s.player->SetPaused(paused);
    { std::lock_guard<std::mutex> lock(s.wakeLock); }
    s.wake.notify_one();
}

bool ModulePaused() {
    const SoundState& s = State();
    return s.player && s.player->Paused();
}

void SetVolume(int steps) {
    detail::SetDeviceVolume(steps);
}

int Volume() {
    return detail::DeviceVolume();
}

void StopBackgroundPlay() {
    SoundState& s = State();
    CatchUpWithClock(s); // the sink gets every frame up to the end
    if (PlayerThreadRuns(s)) {
        s.quit.store(true, std::memory_order_release);
        { std::lock_guard<std::mutex> lock(s.wakeLock); }
        s.wake.notify_one();
        s.thread.join();
    }
    s.ahead.Stop();
    PauseDevice(s.device);
    s.backgroundPlay = false;
}

void FreeModule(Module* module) {
    SoundState& s = State();
    if (!module) {
        return;
    }
    auto it = std::find_if(s.modules.begin(), s.modules.end(),
                           [module](const auto& m) { return m.get() == module; });
    if (it == s.modules.end()) {
        return;
    }
    if (s.player) {
        if (s.playing == module) {
            StopModule(s.handle);
            s.playing = nullptr;
        }
        // Commands still queued may name the module; let the player pass them.
        SyncCommands(s, s.player->PostedSequence());
    }
    s.modules.erase(it);
}

void Close() {
    SoundState& s = State();
    StopBackgroundPlay();
    CloseDevice(s.device);
    s.modules.clear();
    s.player.reset();
    if (s.ownsSdlAudio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    static_cast<SessionState&>(s) = SessionState{};
}

const char* CreditLine() {
    static const std::string line = [] {
        SDL_version sdl;
        SDL_GetVersion(&sdl);
        return "Music: libopenmpt " + openmpt::string::get("library_version") + " on SDL " +
               std::to_string(sdl.major) + "." + std::to_string(sdl.minor) + "." +
               std::to_string(sdl.patch) + " audio";
    }();
    return line.c_str();
}

// ---- Hooks ---------------------------------------------------------------------------

void UseOfflineOutput(OfflineClock clock) {
    State().offlineChosen = true;
    State().offlineClock = std::move(clock);
}

uint64_t OfflineOriginTicks() {
    return State().originTicks;
}

size_t RenderOffline(int16_t* out, size_t frames) {
    SoundState& s = State();
    if (s.output != OutputKind::Offline || ClockDriven(s) || !s.backgroundPlay || !out) {
        return 0;
    }
    detail::RenderOfflineFrames(*s.player, out, frames, &s.ahead);
    return frames;
}

void SetScriptedStatus(std::function<PlayStatus()> source) {
    State().scripted = std::move(source);
}

} // namespace platform::sound
