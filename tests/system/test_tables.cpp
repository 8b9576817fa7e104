// The shared trig tables: telling rows, the zeros that the short pi gives,
// and the float tables' tiny values there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/shared_state.h"

namespace {

struct TrigRow {
    int index;
    int32_t sin16;
    int32_t cos16;
};

class TrigTables : public ::testing::TestWithParam<TrigRow> {
protected:
    static void SetUpTestSuite() { BuildTrigTables(); }
};

TEST_P(TrigTables, FixedPointRowsMatch) {
    const TrigRow row = GetParam();
    EXPECT_EQ(SinTable16[row.index], row.sin16) << "sin at " << row.index;
    EXPECT_EQ(CosTable16[row.index], row.cos16) << "cos at " << row.index;
}

INSTANTIATE_TEST_SUITE_P(TellingRows, TrigTables,
                         ::testing::Values(TrigRow{0, 0, 65536}, TrigRow{1, 1608, 65516},
                                           TrigRow{32, 46340, 46340}, TrigRow{64, 65536, 0},
                                           TrigRow{128, 0, -65536}, TrigRow{192, -65536, 0},
                                           TrigRow{255, -1608, 65516}),
                         [](const auto& info) {
                             return "Index" + std::to_string(info.param.index);
                         });

TEST(TrigTablesShortPi, FloatTablesHoldTheTinyValuesThatTruncateToZero) {
    BuildTrigTables();
    for (int i : {64, 192}) {
        EXPECT_NE(CosTableF[i], 0.0f) << i;
        EXPECT_LT(std::abs(CosTableF[i]), 1e-12f) << i;
    }
    EXPECT_GT(SinTableF[128], 0.0f); // pi is a hair small, so sin stays positive
    EXPECT_LT(SinTableF[128], 1e-12f);
    EXPECT_FLOAT_EQ(SinTableF[64], 1.0f);
}

TEST(TrigTablesShortPi, FixedPointIsTheFloatValueTruncated) {
    BuildTrigTables();
    for (int i = 0; i < TrigTableSize; ++i) {
        // Truncation toward zero: never larger in magnitude than the exact value.
        EXPECT_LE(std::abs(SinTable16[i]), std::abs(double(SinTableF[i]) * 65536.0) + 1) << i;
        EXPECT_LT(std::abs(SinTable16[i] - SinTableF[i] * 65536.0), 1.0 + 1e-3) << i;
        EXPECT_LT(std::abs(CosTable16[i] - CosTableF[i] * 65536.0), 1.0 + 1e-3) << i;
    }
}

} // namespace
