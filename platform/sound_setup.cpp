// The sound library's setup dialog: a small modal window of the windowing
// service with the output device, mixing rate, buffer length and interpolation.
#include "platform/sound_setup.h"
#include "platform/sdl_init.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platform::sound {

namespace {

// The one store of the choices, built from the defaults on first use. SetSoundSetup is the only
// writer; the dialog and CurrentSoundSetup work on what it holds.
SoundSetup& Current() {
    static SoundSetup setup = DefaultSoundSetup();
    return setup;
}

constexpr const char* DialogClass = "SandglassSoundSetup";
// Indexed by the Interpolation enum's values. Fill, ReadBack and PresetInterpolation all rely on
// this order, so the list and the enum must change together.
constexpr const char* InterpolationNames[] = {"None", "Linear", "Cubic", "8-tap"};
constexpr int ControlOk = 1;
constexpr int ControlCancel = 2;

struct DialogState {
    bool running = true;
    bool accepted = false;
};
// Points at a local of RunSoundSetupDialog and is set only around the modal loop. Messages that
// arrive while the window is being built or destroyed find it null and change nothing.
DialogState* Running = nullptr; // the dialog on screen; there is at most one

// Ends the dialog by clearing flags only. The window is not destroyed here, because
// RunSoundSetupDialog still reads the selections from its controls after the loop.
MessageResult DialogProc(WindowHandle window, MessageId message, MessageParam first,
                         MessageParam second) {
    // Escape in an open list closes the list (the default procedure), not the dialog.
    const bool escape =
        message == MessageId::KeyDown && first == KeyEscape && !ComboIsOpen(FocusedControl(window));
    if (message == MessageId::Close || escape) {
        if (Running != nullptr) {
            Running->running = false;
        }
        return 0;
    }
    if (message == MessageId::Command && CommandNotification(first) == NotifyClicked) {
        const int id = CommandControlId(first);
        if (Running != nullptr && (id == ControlOk || id == ControlCancel)) {
            // Both buttons end the loop; only OK marks the selections for storing. Close and
            // Escape leave `accepted` false and so act as Cancel.
            Running->accepted = id == ControlOk;
            Running->running = false;
        }
        return 0;
    }
    return DefaultWindowProcedure(window, message, first, second);
}

// The playback devices that SDL lists now; audio is started just for the look.
std::vector<std::string> PlaybackDevices() {
    std::vector<std::string> names;
    // Remembers whether audio was down before the look, so that the subsystem is shut again only
    // if it was started here and a use already in progress goes on undisturbed.
    const bool started = SDL_WasInit(SDL_INIT_AUDIO) == 0;
    if (started && detail::InitSdlSubsystem(SDL_INIT_AUDIO) != 0) {
        // An empty list is no error for the dialog: it still offers the default device and no
        // sound.
        return names;
    }
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) {
            names.emplace_back(name);
        }
    }
    if (started) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return names;
}

// Gives the index of the closest rate. The comparison is strict, so a tie goes to the earlier,
// lower rate: 46050 is 1950 away from both 44100 and 48000 and yields 44100.
int NearestRateIndex(int32_t rate) {
    int best = 0;
    for (int i = 1; i < static_cast<int>(std::size(MixingRates)); ++i) {
        if (std::abs(MixingRates[i] - rate) < std::abs(MixingRates[best] - rate)) {
            best = i;
        }
    }
    return best;
}

struct DialogControls {
    WindowHandle device, rate, buffer, interpolation;
};

WindowHandle AddRow(WindowHandle dialog, int row, const char* label) {
    // Rows are 30 apart: row 3 starts at 102 and its label ends at 123, just above the buttons at
    // 134. A fifth row would need the buttons moved and the window made taller.
    const int y = 12 + row * 30;
    CreateControl(dialog, ControlKind::Label, label, StyleVisible, 10, y, 110, 21);
    return CreateControl(dialog, ControlKind::DropDownList, nullptr,
                         StyleVisible | StyleTabStop | StyleVerticalScroll, 120, y, 200, 150);
}

// Builds the controls and selects the entries that match `setup`. The order of the entries is a
// contract with ReadBack, which turns bare indices back into choices: the default device first,
// then `devices` in order, then no sound.
DialogControls Fill(WindowHandle dialog, const SoundSetup& setup,
                    const std::vector<std::string>& devices) {
    DialogControls c{};
    c.device = AddRow(dialog, 0, "Output device:");
    c.rate = AddRow(dialog, 1, "Mixing rate:");
    c.buffer = AddRow(dialog, 2, "Buffer length:");
    c.interpolation = AddRow(dialog, 3, "Interpolation:");

    ComboAddText(c.device, "Default device");
    // Stays at the default device when the named one is no longer listed, for instance after it
    // was unplugged. Pressing OK then stores the default device.
    int deviceIndex = 0;
    for (const std::string& name : devices) {
        const int index = ComboAddText(c.device, name.c_str());
        if (setup.output == OutputChoice::NamedDevice && name == setup.deviceName) {
            deviceIndex = index;
        }
    }
    const int noSound = ComboAddText(c.device, "No sound");
    ComboSelectIndex(c.device, setup.output == OutputChoice::NoSound ? noSound : deviceIndex);

    char text[32];
    for (int32_t rate : MixingRates) {
        std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(rate));
        ComboAddText(c.rate, text);
    }
    ComboSelectIndex(c.rate, NearestRateIndex(setup.mixingRate));
    for (int32_t ms = MinBufferMs; ms <= MaxBufferMs; ms += BufferStepMs) {
        std::snprintf(text, sizeof text, "%d ms", static_cast<int>(ms));
        ComboAddText(c.buffer, text);
    }
    // Rounds to the nearest step, since SetSoundSetup clamps the length but does not align it.
    // With 40 ms, (40 - 10 + 5) / 10 = 3, the entry "40 ms"; with 47 ms, 42 / 10 = 4, the entry
    // "50 ms".
    ComboSelectIndex(c.buffer, (setup.bufferMs - MinBufferMs + BufferStepMs / 2) / BufferStepMs);
    for (const char* name : InterpolationNames) {
        ComboAddText(c.interpolation, name);
    }
    ComboSelectIndex(c.interpolation, static_cast<int>(setup.interpolation));

    CreateControl(dialog, ControlKind::DefaultPushButton, "OK", StyleVisible | StyleTabStop, 120,
                  134, 96, 26, ControlOk);
    CreateControl(dialog, ControlKind::PushButton, "Cancel", StyleVisible | StyleTabStop, 224, 134,
                  96, 26, ControlCancel);
    return c;
}

// The reverse of Fill. `devices` must be the same list that Fill was given, or the indices would
// name other devices.
SoundSetup ReadBack(const DialogControls& c, const std::vector<std::string>& devices) {
    SoundSetup setup = Current();
    const int device = ComboSelectedIndex(c.device);
    setup.deviceName[0] = '\0';
    // Covers entry 0 and also a negative index, which stands for no selection.
    if (device <= 0) {
        setup.output = OutputChoice::DefaultDevice;
    } else if (device > static_cast<int>(devices.size())) {
        setup.output = OutputChoice::NoSound;
    } else {
        setup.output = OutputChoice::NamedDevice;
        // Entry 0 is the default device, hence the - 1. With two devices, entries 1 and 2 are
        // devices[0] and devices[1], and entry 3 is no sound.
        SDL_strlcpy(setup.deviceName, devices[static_cast<size_t>(device - 1)].c_str(),
                    sizeof setup.deviceName);
    }
    setup.mixingRate = MixingRates[std::max(0, ComboSelectedIndex(c.rate))];
    // Index 3 gives 10 + 3 * 10 = 40 ms. A negative index counts as the first entry, here as for
    // the rate and the interpolation.
    setup.bufferMs = MinBufferMs + std::max(0, ComboSelectedIndex(c.buffer)) * BufferStepMs;
    setup.interpolation =
        static_cast<Interpolation>(std::max(0, ComboSelectedIndex(c.interpolation)));
    return setup;
}

// ---- Presets ------------------------------------------------------------------

bool WholeNumber(const std::string& text, long* value) {
    // Digits only, so signs, spaces and units are refused. The limit of six characters keeps the
    // value far inside a long, so std::stol has no cause to throw.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = std::stol(text);
    return true;
}

// Needs an exact match, unlike SetSoundSetup, which moves to the nearest rate: "44000" is refused
// here and `setup` keeps its rate.
bool PresetRate(const std::string& value, SoundSetup* setup) {
    long rate = 0;
    const bool known =
        WholeNumber(value, &rate) &&
        std::find(std::begin(MixingRates), std::end(MixingRates), rate) != std::end(MixingRates);
    if (known) {
        setup->mixingRate = int32_t(rate);
    }
    return known;
}

bool PresetBuffer(const std::string& value, SoundSetup* setup) {
    long ms = 0;
    // Testing the remainder alone is enough to land on one of the dialog's entries because
    // MinBufferMs is itself a multiple of the step. 45 is refused, since 45 % 10 is 5.
    const bool known =
        WholeNumber(value, &ms) && ms >= MinBufferMs && ms <= MaxBufferMs && ms % BufferStepMs == 0;
    if (known) {
        setup->bufferMs = int32_t(ms);
    }
    return known;
}

bool PresetInterpolation(const std::string& value, SoundSetup* setup) {
    static constexpr const char* Lengths[] = {"1", "2", "4", "8"};
    for (size_t i = 0; i < std::size(Lengths); ++i) {
        // The position in both arrays is the enum's value, so "4" and "Cubic" both match at i = 2.
        // Names are compared without regard to case.
        if (value == Lengths[i] || SDL_strcasecmp(value.c_str(), InterpolationNames[i]) == 0) {
            setup->interpolation = static_cast<Interpolation>(i);
            return true;
        }
    }
    return false;
}

bool PresetDevice(const std::string& value, SoundSetup* setup) {
    // Leaves room for the terminator: 255 characters is the longest name accepted. A longer one is
    // refused rather than cut, as a shortened name would no longer be the device's.
    if (value.empty() || value.size() >= size_t(DeviceNameSize)) {
        return false;
    }
    setup->deviceName[0] = '\0';
    if (value == "default") {
        setup->output = OutputChoice::DefaultDevice;
    } else if (value == "none") {
        setup->output = OutputChoice::NoSound;
    } else {
        // Any other text is taken as a device name without looking it up. The two keywords are
        // matched by exact case, so "None" ends up here too.
        setup->output = OutputChoice::NamedDevice;
        SDL_strlcpy(setup->deviceName, value.c_str(), sizeof setup->deviceName);
    }
    return true;
}

// One row per key. `apply` returns false on a bad value and must then leave the setup untouched,
// since ApplyPreset only reports the failure and the remaining pairs go on from the same setup.
struct PresetKey {
    const char* name;
    const char* values; // for the message on a bad value
    bool (*apply)(const std::string& value, SoundSetup* setup);
};
constexpr PresetKey PresetKeys[] = {
    {"rate", "22050, 44100 or 48000", PresetRate},
    {"buffer", "10 to 100 (ms) in steps of 10", PresetBuffer},
    {"interpolation", "1, 2, 4, 8, none, linear, cubic or 8-tap", PresetInterpolation},
    {"device", "default, none or a playback device's name", PresetDevice},
};

void ApplyPreset(const std::string& pair, SoundSetup* setup) {
    // Only the first '=' separates, so a device name may contain one: "device=A=B" asks for "A=B".
    // Without any '=', the key is the whole text and the test in the loop sends it to the general
    // message, even for a bare "rate".
    const size_t equals = pair.find('=');
    const std::string key = pair.substr(0, equals);
    for (const PresetKey& k : PresetKeys) {
        if (equals != std::string::npos && key == k.name) {
            if (!k.apply(pair.substr(equals + 1), setup)) {
                std::fprintf(stderr, "sound: SANDGLASS_AUDIO: '%s': %s is %s; ignored\n",
                             pair.c_str(), k.name, k.values);
            }
            return;
        }
    }
    std::fprintf(stderr,
                 "sound: SANDGLASS_AUDIO: '%s' is not rate=, buffer=, interpolation= or "
                 "device=; ignored\n",
                 pair.c_str());
}

} // namespace

// Works on its own copy and returns it; the stored choices change only if the caller passes the
// result to SetSoundSetup. Pairs apply from left to right, so the last of two with the same key
// wins.
SoundSetup PresetSoundSetup(const char* presets, SoundSetup setup) {
    if (presets == nullptr) {
        return setup;
    }
    const std::string text = presets;
    size_t from = 0;
    while (from <= text.size()) {
        // The last pair has no comma after it, so the search result is capped at the text's
        // length; `from` then becomes size + 1 and ends the loop. In "rate=48000,,buffer=20" the
        // commas are at 10 and 11, and the empty piece between them is skipped without a message.
        const size_t comma = std::min(text.find(',', from), text.size());
        if (comma > from) {
            ApplyPreset(text.substr(from, comma - from), &setup);
        }
        from = comma + 1;
    }
    return setup;
}

SoundSetup DefaultSoundSetup() {
    // The braces zero the whole struct, which leaves deviceName an empty, terminated string.
    SoundSetup setup{};
    setup.output = OutputChoice::DefaultDevice;
    setup.mixingRate = 44100;
    setup.bufferMs = 40;
    setup.interpolation = Interpolation::EightTap;
    return setup;
}

SoundSetup CurrentSoundSetup() {
    return Current();
}

void SetSoundSetup(const SoundSetup& setup) {
    SoundSetup clean = setup;
    // Fill compares this array as a C string, so a terminator is forced whatever the caller
    // passed.
    clean.deviceName[DeviceNameSize - 1] = '\0';
    if (clean.output > OutputChoice::NoSound) {
        clean.output = OutputChoice::DefaultDevice;
    }
    clean.mixingRate = MixingRates[NearestRateIndex(setup.mixingRate)];
    // Clamps without aligning to BufferStepMs: 47 stays 47 in force, and only the dialog shows it
    // as 50 ms.
    clean.bufferMs = std::clamp(setup.bufferMs, MinBufferMs, MaxBufferMs);
    if (clean.interpolation > Interpolation::EightTap) {
        clean.interpolation = Interpolation::EightTap;
    }
    Current() = clean;
}

bool RunSoundSetupDialog(WindowHandle owner) {
    // A second call while the dialog is up, such as from a message handled inside the modal loop,
    // returns at once and leaves the first one alone.
    if (Running != nullptr) {
        return false;
    }
    RegisterWindowClass({DialogClass, DialogProc, 0, "DemoIcon", Brush::ButtonFace});
    constexpr int width = 336, height = 200;
    int x = GetScreenMetric(ScreenMetric::Width) / 2 - width / 2;
    int y = GetScreenMetric(ScreenMetric::Height) / 2 - height / 2;
    if (owner != nullptr) {
        Rect r{};
        GetWindowRect(owner, &r);
        x = (r.left + r.right) / 2 - width / 2;
        y = (r.top + r.bottom) / 2 - height / 2;
    }
    WindowHandle dialog = CreateTopLevelWindow(DialogClass, "Sound setup",
                                               StyleCaption | StyleSystemMenu, x, y, width, height);
    if (dialog == nullptr) {
        return false;
    }
    // Listed once and kept until after the loop, so that ReadBack resolves indices against the
    // very list Fill showed, even if devices come or go meanwhile.
    const std::vector<std::string> devices = PlaybackDevices();
    const DialogControls controls = Fill(dialog, Current(), devices);

    DialogState state;
    Running = &state;
    EnableWindow(owner, false);
    ShowWindow(dialog, true);
    SetFocus(controls.device);
    RunModalLoop(&state.running);
    // Cleared before `state` goes out of scope, and before DestroyWindow, so no later message can
    // write through the pointer.
    Running = nullptr;
    if (state.accepted) {
        // Must come before DestroyWindow, as the selections exist only in the controls.
        SetSoundSetup(ReadBack(controls, devices));
    }
    EnableWindow(owner, true);
    DestroyWindow(dialog);
    ActivateWindow(owner);
    InvalidateWindow(owner);
    return state.accepted;
}

} // namespace platform::sound
