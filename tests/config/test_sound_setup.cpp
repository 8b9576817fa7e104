// The sound setup dialog opened by "Audio Config": modal over the window, its
// choices kept after OK, dropped after Cancel.
#include "config_fixture.h"
#include "platform/sound_setup.h"
#include "platform/windowing_native.h"

#include <string>

using namespace platform;
using namespace testinput;

namespace {

class SoundSetupTest : public ConfigWindowTest {
protected:
    // The sound setup is kept outside the window, so a test that pressed OK would otherwise hand
    // its choices on to the next one.
    void TearDown() override {
        sound::SetSoundSetup(sound::DefaultSoundSetup());
        ConfigWindowTest::TearDown();
    }
};

// The first click starts the dialog's modal loop, and the steps up to Enter run inside it. Once
// Enter has closed the dialog, the last step runs in the outer wait and ends it.
TEST_F(SoundSetupTest, OkKeepsTheChoicesAndTheOwnerIgnoresClicksMeanwhile) {
    Open(0);
    // Starts at -1 so that a step that did not run cannot be mistaken for a GO! flag of 0.
    int goWhileOpen = -1;
    bool ownerDisabled = false;
    // The dialog takes the keys: the device list has the focus, End picks
    // "No sound", Tab and Home the lowest mixing rate, Enter presses OK.
    Script script({[] { ClickControl(AudioButton); },
                   [&] {
                       ownerDisabled = !IsWindowEnabled(ConfigWindow);
                       ClickControl(GoButton); // the owner is disabled: dropped
                   },
                   [] {
                       PressKey(nullptr, SDLK_END);
                       PressKey(nullptr, SDLK_TAB);
                       PressKey(nullptr, SDLK_HOME);
                       PressKey(nullptr, SDLK_TAB);
                       PressKey(nullptr, SDLK_END);
                   },
                   [&] {
                       // Read one step after the click on GO!, so that the click has had its
                       // chance to arrive.
                       goWhileOpen = GoPressed;
                       PressKey(nullptr, SDLK_RETURN);
                   },
                   [] { ClickControl(GoButton); }},
                  GiveUp);
    WaitForGo();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(goWhileOpen, 0);
    EXPECT_TRUE(IsWindowEnabled(ConfigWindow));
    const sound::SoundSetup setup = sound::CurrentSoundSetup();
    EXPECT_EQ(setup.output, sound::OutputChoice::NoSound);
    // Home chose the lowest rate, and the second Tab with End chose the longest buffer, 100 ms.
    EXPECT_EQ(setup.mixingRate, 22050);
    EXPECT_EQ(setup.bufferMs, 100);
    EXPECT_EQ(setup.interpolation, sound::Interpolation::EightTap); // as it opened
}

// SDLK_UNKNOWN is not sent as a key; it only marks the round that closes the dialog by a close
// request.
TEST_F(SoundSetupTest, CancelAndClosingKeepThePreviousChoices) {
    Open(0);
    for (SDL_Keycode way : {SDLK_ESCAPE, SDLK_UNKNOWN}) {
        Script script({[] { ClickControl(AudioButton); },
                       [way] {
                           // Picks "No sound" first, so that there is a change to drop. Without it
                           // the final check would hold even if the dialog kept its choices.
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
        // The same window serves both rounds. With the flag still set, its controls would take no
        // input and the next wait would already count as over.
        GoPressed = 0;
    }
}

// The open setup dialog's focused control, or null.
WindowHandle DialogFocus() {
    // The dialog's handle is not available to the test, so it is looked up by title among the
    // native window ids. SDL gives 0 to no window, so the search starts at 1.
    for (Uint32 id = 1; id < 256; ++id) {
        WindowHandle w = WindowFromNativeId(id);
        if (w != nullptr && std::string(WindowText(w)) == "Sound setup") {
            return FocusedControl(w);
        }
    }
    return nullptr;
}

// Alt+Down opens the list that has the focus. Each state is read in the step after the key that
// caused it, and the second Escape then closes the dialog so that the click on GO! can reach the
// owner.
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
                       // The null test comes first, so ComboIsOpen is not asked about a dialog
                       // that has already gone.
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

// Out-of-range values are corrected when stored, not refused: a rate of 47000 becomes 48000, a
// buffer of 5000 ms becomes 100, and 0 becomes the minimum.
TEST(SoundSetup, StoredChoicesAreBroughtIntoRange) {
    sound::SoundSetup wild = sound::DefaultSoundSetup();
    wild.mixingRate = 47000;
    wild.bufferMs = 5000;
    sound::SetSoundSetup(wild);
    EXPECT_EQ(sound::CurrentSoundSetup().mixingRate, 48000);
    EXPECT_EQ(sound::CurrentSoundSetup().bufferMs, 100);
    wild.bufferMs = 0;
    sound::SetSoundSetup(wild);
    EXPECT_EQ(sound::CurrentSoundSetup().bufferMs, sound::MinBufferMs);
    // This test has no fixture to clean up after it, so it puts the default back itself.
    sound::SetSoundSetup(sound::DefaultSoundSetup());
}

} // namespace
