// The entry: the descriptor the demo hands over, the title, and the refusal of
// a frame format the system cannot draw.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/entry.h"
#include "framework/globals.h"
#include "framework/run_system.h"
#include "framework/shared_state.h"

namespace {

TEST(Entry, InitTablesAndCpuSetsMmxFromTheProcessor) {
    InitTablesAndCpu();
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(MmxPresent, 1); // every x86-64 processor has MMX
#else
    EXPECT_EQ(MmxPresent, 0); // no CPUID elsewhere
#endif
    EXPECT_EQ(UseMmx, 0);
    EXPECT_EQ(CosTable16[0], 65536);
}

TEST(Entry, DescriptorFieldsKeepTheirWidths) {
    DemoDescriptor d{};
    EXPECT_EQ(sizeof d.frameFormat, 1u);
    EXPECT_EQ(sizeof d.displayMode, 1u);
    EXPECT_EQ(sizeof d.interlaced, 4u);
    EXPECT_EQ(sizeof d.musicFile, 80u);
    EXPECT_EQ(sizeof d.dataFile, 80u);
    EXPECT_EQ(sizeof d.loopMusic, 1u);
}

TEST(Entry, SandglassDescriptorValues) {
    const DemoDescriptor d = SandglassDescriptor();
    EXPECT_EQ(d.frameFormat, 0);
    EXPECT_EQ(d.displayMode, 5);
    EXPECT_EQ(d.interlaced, 0);
    EXPECT_STREQ(d.musicFile, "sandglas.xm");
    EXPECT_STREQ(d.dataFile, "sandglas.dat");
    EXPECT_EQ(d.loopMusic, 0);
}

TEST(Entry, GlobalsStartAtZero) {
    EXPECT_EQ(GoPressed, 0);
    EXPECT_EQ(EscapePressed, 0);
    EXPECT_EQ(FrameWidth, 0);
}

TEST(EntryDeathTest, FrameFormatOutsideTheTableEndsWithExitCodeOne) {
    DemoDescriptor d{};
    d.frameFormat = 4;
    EXPECT_EXIT(RunSystem(d, nullptr), ::testing::ExitedWithCode(1),
                "Error: Unsupported frame format!");
}

} // namespace
