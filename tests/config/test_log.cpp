// The log list: the three opening lines and LogLine's filter, cut and repaint.
#include "config_fixture.h"
#include "framework/log.h"
#include "platform/sound.h"

using namespace platform;

namespace {

std::string Line(int index) {
    char buffer[400];
    return ListText(LogList, index, buffer, sizeof buffer) >= 0 ? buffer : "<none>";
}

TEST_F(ConfigWindowTest, LogOpensWithTheWarningBannerCreditAndAnEmptyLine) {
    Open(0);
    ASSERT_EQ(ListCount(LogList), 4);
    EXPECT_EQ(Line(0), "This demo contains flashing images.");
    EXPECT_EQ(Line(1), "Sandglass demo system v1.0");
    EXPECT_EQ(Line(2), sound::CreditLine());
    EXPECT_EQ(Line(3), "");
}

TEST_F(ConfigWindowTest, LogLineDropsNewlinesCutsAt255AndShowsAtOnce) {
    Open(0);
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"ok\n", "ok"},
        {"\nLoading graphics... \n\n", "Loading graphics... "},
        {"", ""},
        {std::string(10, 'a') + "\n" + std::string(290, 'b'),
         std::string(10, 'a') + std::string(245, 'b')}, // newlines do not count
        {std::string(255, 'c'), std::string(255, 'c')},
    };
    int index = 4;
    for (const Case& c : cases) {
        LogLine(c.text.c_str());
        EXPECT_EQ(Line(index++), c.expected);
        // Painted already: nothing is left for a message loop to draw.
        Message m{};
        EXPECT_FALSE(TakeMessage(&m));
    }
    EXPECT_EQ(ListCount(LogList), index);
}

TEST(Log, WithoutTheWindowLogLineDoesNothing) {
    LogLine("nobody reads this");
    EXPECT_EQ(ListCount(LogList), 0);
}

} // namespace
