// The configuration window opened as RunSystem opens it (steps 4 to 12), with
// the globals put back afterwards so that every test starts from zero.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/config_window.h"
#include "framework/globals.h"
#include "framework/mode_tables.h"
#include "framework/seams.h"
#include "framework/shared_state.h"
#include "platform/display_driver.h"
#include "platform/windowing.h"
#include "tests/windowing/input.h"

// The braces set every field to zero first, so whatever is not assigned here has a known value.
// The two names are copied without a length check and must fit their arrays.
inline DemoDescriptor TestDescriptor(uint8_t frameFormat, uint8_t displayMode, int interlaced) {
    DemoDescriptor d{};
    d.frameFormat = frameFormat;
    d.displayMode = displayMode;
    d.interlaced = interlaced;
    std::strcpy(d.musicFile, "sandglas.xm");
    std::strcpy(d.dataFile, "sandglas.dat");
    return d;
}

class ConfigWindowTest : public ::testing::Test {
protected:
    // The globals are filled before the window opens, since opening works from them. A test that
    // needs other display modes or another MmxPresent has to set them before this call.
    void Open(uint8_t frameFormat = 0, uint8_t displayMode = 5, int interlaced = 0) {
        std::strcpy(DemoTitle, "'Sandglass' by Brasswick");
        Settings = TestDescriptor(frameFormat, displayMode, interlaced);
        LookupFrameFormat(frameFormat, &FrameWidth, &FrameHeight, &FrameBits);
        CreateDisplayDriverObject();
        OpenConfigWindow();
        testinput::Pump();
    }
    // Tests that open several windows call this themselves after each one, and the framework calls
    // it once more at the end, so every step must bear repeating. The globals go last because the
    // first two steps still read their handles from them.
    void TearDown() override {
        platform::DestroyWindow(ConfigWindow);
        platform::ReleaseDisplayDriver(DirectDrawObject);
        ResetSeams();
        testinput::Pump();
        ResetDemoSystemGlobals();
    }

    static std::vector<std::string> Entries() {
        std::vector<std::string> texts;
        char buffer[256];
        for (int i = 0; i < platform::ComboCount(ModeList); ++i) {
            platform::ComboText(ModeList, i, buffer, sizeof buffer);
            texts.emplace_back(buffer);
        }
        return texts;
    }
    static std::string Selected() {
        // Starts empty because the list may have no selection, in which case the index passed on
        // is -1.
        char buffer[256] = "";
        platform::ComboText(ModeList, platform::ComboSelectedIndex(ModeList), buffer,
                            sizeof buffer);
        return buffer;
    }
    // Gives the first match, so of two equal entries the earlier one, or -1 when the text is not
    // in the list.
    static int IndexOf(const std::string& text) {
        const std::vector<std::string> texts = Entries();
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == text) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Ends a wait for GO! whose script ran out, so that a broken test fails
    // instead of hanging.
    static void GiveUp() {
        ADD_FAILURE() << "the script ran out before GO!";
        // The flag lets the wait end, and the empty message gives a loop that is waiting for
        // messages a reason to look at it.
        GoPressed = 1;
        platform::PostWindowMessage(nullptr, platform::MessageId::None, 0, 0);
    }
};
