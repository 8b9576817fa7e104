// The display driver object and its mode enumeration.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display_driver.h"

using namespace platform;

namespace {

// Checks the display driver's mode enumeration from the outside. A callback copies each reported
// mode into a collector passed through the context pointer, and the tests compare the collected
// list and the returned count with fixed values. The collector also says when to stop, so one
// callback serves both full and cut-short runs. Both tests release the driver they create, and the
// second also undoes the hooks it sets.
struct Collected {
    std::vector<SurfaceDescription> modes;
    // -1 never equals a list size, so by default the enumeration runs to its end.
    int stopAfter = -1;
};

int32_t Collect(const SurfaceDescription* mode, void* context) {
    auto* c = static_cast<Collected*>(context);
    c->modes.push_back(*mode);
    // 0 stops the enumeration. The mode is stored first, so stopAfter = 2 yields two modes and a
    // count of 2.
    return static_cast<int>(c->modes.size()) == c->stopAfter ? 0 : 1;
}

TEST(DisplayDriver, ReportsTheFifteenTableModesInOrderWithTheirLayouts) {
    DisplayDriver* driver = CreateDisplayDriver();
    ASSERT_NE(driver, nullptr);
    Collected c;
    EXPECT_EQ(EnumerateDisplayModes(driver, Collect, &c), 15);
    ASSERT_EQ(c.modes.size(), 15u);
    // Pitch is width times bytes per pixel: 320 * 2 = 640, 320 * 3 = 960, 512 * 4 = 2048.
    struct Row {
        int index, w, h, bits, pitch;
        uint32_t red, green, blue;
    } rows[] = {
        {0, 320, 200, 16, 640, 0xF800, 0x07E0, 0x001F},
        {4, 320, 240, 24, 960, 0xFF0000, 0xFF00, 0xFF},
        {8, 512, 384, 32, 2048, 0xFF0000, 0xFF00, 0xFF},
        {14, 640, 480, 32, 2560, 0xFF0000, 0xFF00, 0xFF},
    };
    for (const Row& r : rows) {
        const SurfaceDescription& m = c.modes[static_cast<size_t>(r.index)];
        EXPECT_EQ(m.width, r.w);
        EXPECT_EQ(m.height, r.h);
        EXPECT_EQ(m.bitCount, r.bits);
        EXPECT_EQ(m.pitch, r.pitch);
        EXPECT_EQ(m.redMask, r.red);
        EXPECT_EQ(m.greenMask, r.green);
        EXPECT_EQ(m.blueMask, r.blue);
    }
    Collected stop;
    stop.stopAfter = 2;
    EXPECT_EQ(EnumerateDisplayModes(driver, Collect, &stop), 2);
    ReleaseDisplayDriver(driver);
}

TEST(DisplayDriver, TestHooksFailTheCreationAndReplaceTheModes) {
    SetDisplayDriverCreationFails(true);
    EXPECT_EQ(CreateDisplayDriver(), nullptr);
    SetDisplayDriverCreationFails(false);
    DisplayDriver* driver = CreateDisplayDriver();
    ASSERT_NE(driver, nullptr);
    const SurfaceDescription twice = DescribeTableMode(320, 240, 16);
    const SurfaceDescription modes[] = {twice, twice};
    SetReportedDisplayModes(modes, 2);
    Collected c;
    // Equal modes are both reported, not merged.
    EXPECT_EQ(EnumerateDisplayModes(driver, Collect, &c), 2);
    SetReportedDisplayModes(nullptr, 0);
    // Count 0 means an empty list, while -1 brings the fifteen table modes back.
    EXPECT_EQ(EnumerateDisplayModes(driver, Collect, &c), 0);
    SetReportedDisplayModes(nullptr, -1);
    EXPECT_EQ(EnumerateDisplayModes(driver, Collect, &c), 15);
    EXPECT_EQ(EnumerateDisplayModes(nullptr, Collect, &c), 0);
    ReleaseDisplayDriver(driver);
}

} // namespace
