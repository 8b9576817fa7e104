// The sound setup dialog opened by "Audio Config": modal over the window, its
// choices kept after OK, dropped after Cancel.
#include "config_fixture.h"
#include "platform/sound_setup.h"
#include "platform/windowing_native.h"

#include <algorithm>
#include <string>

using namespace platform;
using namespace testinput;

namespace {

// The sound setup is shared by the whole process, so choices that one test saves would otherwise
// be the starting point of the next. TearDown puts the defaults back before the base fixture does
// its own cleanup.
class SoundSetupTest : public ConfigWindowTest {
protected:
    void TearDown() override {
        sound::SetSoundSetup(sound::DefaultSoundSetup());
        ConfigWindowTest::TearDown();
    }
};

TEST_F(SoundSetupTest, OkKeepsTheChoicesAndTheOwnerIgnoresClicksMeanwhile) {
    Open(0);
    // -1 is a value that no reading of GoPressed is expected to give, so a step that never ran
    // cannot pass for "Go was not pressed".
    int goWhileOpen = -1;
    bool ownerDisabled = false;
    // The dialog takes the keys: the device list has the focus, End picks
    // "No sound", Tab and Home the lowest mixing rate, Enter presses OK.
    Script script({[] { ClickControl(AudioButton); },
                   [&] {
                       ownerDisabled = !IsWindowEnabled(ConfigWindow);
                       // The effect of this click is read two steps later, not here, so that the
                       // click has had its turn before GoPressed is sampled.
                       ClickControl(GoButton); // the owner is disabled: dropped
                   },
                   [] {
                       PressKey(nullptr, SDLK_END);
                       PressKey(nullptr, SDLK_TAB);
                       PressKey(nullptr, SDLK_HOME);
                       // The third control is the buffer length, where End picks the longest
                       // choice, 100 ms. Both this and the 22050 rate differ from the defaults of
                       // 40 ms and 44100, so the values checked at the end can only come from
                       // these keys.
                       PressKey(nullptr, SDLK_TAB);
                       PressKey(nullptr, SDLK_END);
                   },
                   [&] {
                       // GoPressed is read before Enter closes the dialog. After that the last
                       // step presses Go for real, and the count could no longer show what the
                       // click on the disabled window did.
                       goWhileOpen = GoPressed;
                       PressKey(nullptr, SDLK_RETURN);
                   },
                   [] { ClickControl(GoButton); }},
                  GiveUp);
    WaitForGo();
    // The flags below are set inside the steps, so they mean something only if the script got
    // through all of them.
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(goWhileOpen, 0);
    EXPECT_TRUE(IsWindowEnabled(ConfigWindow));
    const sound::SoundSetup setup = sound::CurrentSoundSetup();
    EXPECT_EQ(setup.output, sound::OutputChoice::NoSound);
    EXPECT_EQ(setup.mixingRate, 22050);
    EXPECT_EQ(setup.bufferMs, 100);
    EXPECT_EQ(setup.interpolation, sound::Interpolation::EightTap); // as it opened
}

TEST_F(SoundSetupTest, CancelAndClosingKeepThePreviousChoices) {
    Open(0);
    // SDLK_UNKNOWN is never sent as a key. It only marks the round that closes the dialog through
    // a close request instead of Escape.
    for (SDL_Keycode way : {SDLK_ESCAPE, SDLK_UNKNOWN}) {
        Script script({[] { ClickControl(AudioButton); },
                       [way] {
                           // End moves the device list to "No sound", so there is a changed choice
                           // to drop. Without it the final check for DefaultDevice would pass even
                           // if cancelling saved everything.
                           PressKey(nullptr, SDLK_END);
                           if (way == SDLK_ESCAPE) {
                               PressKey(nullptr, SDLK_ESCAPE);
                           } else {
                               CloseRequest(nullptr);
                           }
                       },
                       [] { ClickControl(GoButton); }},
                      GiveUp);
        WaitForGo();
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(sound::CurrentSoundSetup().output, sound::OutputChoice::DefaultDevice);
        // Both rounds use the window opened once above. The press counted in this round has to be
        // cleared, or the next WaitForGo would start with Go already pressed.
        GoPressed = 0;
    }
}

// The open setup dialog's focused control, or null.
WindowHandle DialogFocus() {
    // The test holds no handle to the dialog, so it tries native window ids and compares titles.
    // SDL ids start at 1, and ids without a window give null and are passed over. A dialog with an
    // id of 256 or more would not be found.
    for (Uint32 id = 1; id < 256; ++id) {
        WindowHandle w = WindowFromNativeId(id);
        if (w != nullptr && std::string(WindowText(w)) == "Sound setup") {
            return FocusedControl(w);
        }
    }
    // Null also tells the caller that the dialog is no longer up, which the Escape test relies on.
    return nullptr;
}

// Two Escapes are sent in separate steps: the first may close only the dropped-down list, the
// second then closes the dialog. The state is sampled before each of them.
TEST_F(SoundSetupTest, EscapeInAnOpenListClosesOnlyTheList) {
    Open(0);
    bool listOpen = false, listClosedDialogUp = false;
    Script script({[] { ClickControl(AudioButton); },
                   [] { PressKey(nullptr, SDLK_DOWN, KMOD_LALT); },
                   [&] {
                       listOpen = ComboIsOpen(DialogFocus());
                       PressKey(nullptr, SDLK_ESCAPE);
                   },
                   [&] {
                       // The null check comes first, so ComboIsOpen is not asked about a missing
                       // control when the first Escape has wrongly closed the whole dialog. The
                       // flag then stays false and the test fails with its message.
                       listClosedDialogUp = DialogFocus() != nullptr && !ComboIsOpen(DialogFocus());
                       PressKey(nullptr, SDLK_ESCAPE);
                   },
                   [] { ClickControl(GoButton); }},
                  GiveUp);
    WaitForGo();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(listOpen);
    EXPECT_TRUE(listClosedDialogUp) << "the first Escape closed the dialog, not the list";
}

TEST(SoundSetup, StoredChoicesAreBroughtIntoRange) {
    sound::SoundSetup wild = sound::DefaultSoundSetup();
    // 47000 is 1000 away from 48000 and 2900 from 44100, and is stored as 48000. The preset text
    // in the next test treats the same number differently: there it is refused and the base rate
    // stays.
    wild.mixingRate = 47000;
    wild.bufferMs = 5000;
    sound::SetSoundSetup(wild);
    EXPECT_EQ(sound::CurrentSoundSetup().mixingRate, 48000);
    EXPECT_EQ(sound::CurrentSoundSetup().bufferMs, 100);
    wild.bufferMs = 0;
    sound::SetSoundSetup(wild);
    EXPECT_EQ(sound::CurrentSoundSetup().bufferMs, sound::MinBufferMs);
    // This test does not use the fixture, so it has to restore the shared setup itself.
    sound::SetSoundSetup(sound::DefaultSoundSetup());
}

// SANDGLASS_AUDIO: any subset of the keys; what is bad is said and the rest applies.
TEST(SoundSetup, PresetsSetTheChoicesTheyNameAndSayWhatTheyIgnore) {
    // A row expects the base value for every key that it does not name or names badly: 44100, 40
    // ms, EightTap, the default device and an empty device name.
    const sound::SoundSetup base = sound::DefaultSoundSetup();
    const struct {
        const char* presets;
        int32_t rate, bufferMs;
        sound::Interpolation interpolation;
        sound::OutputChoice output;
        const char* deviceName;
        const char* said; // a part of the one message, or "" for none
    } cases[] = {
        {"rate=48000,buffer=100,interpolation=8,device=default", 48000, 100,
         sound::Interpolation::EightTap, sound::OutputChoice::DefaultDevice, "", ""},
        {"buffer=10", 44100, 10, sound::Interpolation::EightTap, sound::OutputChoice::DefaultDevice,
         "", ""},
        {"interpolation=linear,device=none", 44100, 40, sound::Interpolation::Linear,
         sound::OutputChoice::NoSound, "", ""},
        {"device=Built-in Audio Analog Stereo,interpolation=1", 44100, 40,
         sound::Interpolation::None, sound::OutputChoice::NamedDevice,
         "Built-in Audio Analog Stereo", ""},
        {"rate=47000,buffer=20", 44100, 20, sound::Interpolation::EightTap,
         sound::OutputChoice::DefaultDevice, "", "'rate=47000': rate is 22050, 44100 or 48000"},
        {"buffer=15,rate=22050", 22050, 40, sound::Interpolation::EightTap,
         sound::OutputChoice::DefaultDevice, "", "'buffer=15'"},
        {"interpolation=3", 44100, 40, sound::Interpolation::EightTap,
         sound::OutputChoice::DefaultDevice, "", "'interpolation=3'"},
        {"volume=11,,buffer=30", 44100, 30, sound::Interpolation::EightTap,
         sound::OutputChoice::DefaultDevice, "", "'volume=11' is not rate="},
        {"buffer", 44100, 40, sound::Interpolation::EightTap, sound::OutputChoice::DefaultDevice,
         "", "'buffer' is not rate="},
    };
    for (const auto& c : cases) {
        // Only the parsing runs under capture, so the captured text holds just what
        // PresetSoundSetup said about this row.
        testing::internal::CaptureStderr();
        const sound::SoundSetup got = sound::PresetSoundSetup(c.presets, base);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.mixingRate, c.rate) << c.presets;
        EXPECT_EQ(got.bufferMs, c.bufferMs) << c.presets;
        EXPECT_EQ(got.interpolation, c.interpolation) << c.presets;
        EXPECT_EQ(got.output, c.output) << c.presets;
        EXPECT_STREQ(got.deviceName, c.deviceName) << c.presets;
        if (*c.said == '\0') {
            EXPECT_EQ(said, "") << c.presets;
        } else {
            EXPECT_NE(said.find(std::string("sound: SANDGLASS_AUDIO: ") + c.said),
                      std::string::npos)
                << c.presets << ": " << said;
            // One newline means one message. In "volume=11,,buffer=30" the empty entry between the
            // commas must add no second complaint, and buffer=30 must still take effect.
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

} // namespace
