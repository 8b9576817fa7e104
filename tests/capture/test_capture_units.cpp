// The capture program's pieces that need no show: pass lists, the hash, the
// WAV header, option errors and surface conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/capture/images.h"
#include "tools/capture/options.h"
#include "tools/capture/outputs.h"

namespace {

using capture::PassList;

TEST(PassList, RangesAndSinglePasses) {
    std::string error;
    const auto list = PassList::Parse("0-99,500,1000-1010", &error);
    ASSERT_TRUE(list) << error;
    for (uint32_t in : {0u, 99u, 500u, 1000u, 1010u}) {
        EXPECT_TRUE(list->Contains(in)) << in;
    }
    for (uint32_t out : {100u, 499u, 501u, 999u, 1011u}) {
        EXPECT_FALSE(list->Contains(out)) << out;
    }
}

TEST(PassList, MalformedListsAreRefused) {
    for (const char* bad : {"", ",", "5-", "-5", "9-3", "1,,2", "x", "1-2-3", "4294967296"}) {
        std::string error;
        EXPECT_FALSE(PassList::Parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Options, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    const Case cases[] = {
        {{"x", "--bogus"}, "unknown option '--bogus'"},
        {{"x", "--trace"}, "needs a value"},
        {{"x", "--draw-ms", "ten"}, "whole number"},
        {{"x", "--raw"}, "need --frames"},
    };
    for (const Case& c : cases) {
        capture::Options options;
        std::string error;
        std::vector<char*> argv;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
        }
        EXPECT_EQ(capture::ParseOptions(int(argv.size()), argv.data(), &options, &error),
                  capture::ParseResult::UsageError);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(Fnv1a64, KnownVectors) {
    EXPECT_EQ(capture::Fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(capture::Fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(capture::Fnv1a64("foobar", 6), 0x85944171f73967e8ull);
}

TEST(WavWriter, HeaderCountsTheFramesWritten) {
    const std::string path = testing::TempDir() + "capture_test.wav";
    {
        capture::WavWriter wav(capture::OpenForWriting(path), 48000);
        const int16_t samples[6] = {1, -1, 0x1234, -0x1234, 32767, -32768};
        wav.Append(samples, 3);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 44u + 12u);
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), 36u + 12u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(40), 12u);
    EXPECT_EQ(bytes[44 + 4], 0x34); // little-endian samples
    EXPECT_EQ(bytes[44 + 5], 0x12);
    std::remove(path.c_str());
}

TEST(Images, SurfaceFormatsExpandToTheSameColour) {
    // One orange pixel, then a blue one, in each surface layout; rows padded by the pitch.
    const uint16_t p565[] = {0xFC00 | (32 << 5) | 8, 0x001F, 0xDEAD};
    const uint16_t p555[] = {(31 << 10) | (16 << 5) | 8, 0x001F, 0xDEAD};
    const uint8_t p24[] = {0x42, 0x82, 0xFF, 0xFF, 0, 0, 0xEE};
    const uint32_t p32[] = {0x00FF8242, 0x000000FF, 0xDEADBEEF};
    const capture::SurfaceView views[] = {
        {reinterpret_cast<const uint8_t*>(p565), 2, 1, 6, 16, false},
        {reinterpret_cast<const uint8_t*>(p555), 2, 1, 6, 16, true},
        {p24, 2, 1, 7, 24, false},
        {reinterpret_cast<const uint8_t*>(p32), 2, 1, 12, 32, false},
    };
    for (const auto& view : views) {
        const capture::RgbImage image = capture::ToRgb(view);
        ASSERT_EQ(image.bytes.size(), 6u);
        EXPECT_EQ(image.bytes[0], 0xFF) << view.bits;
        EXPECT_NEAR(image.bytes[1], 0x82, 4) << view.bits;
        EXPECT_NEAR(image.bytes[2], 0x42, 4) << view.bits;
        EXPECT_EQ(image.bytes[3], 0) << view.bits;
        EXPECT_EQ(image.bytes[5], 0xFF) << view.bits;
    }
}

TEST(Images, ScaleRepeatsPixelsNearestFirst) {
    capture::RgbImage image{2, 1, {1, 2, 3, 4, 5, 6}};
    const capture::RgbImage scaled = capture::Scale(image, 6, 3);
    ASSERT_EQ(scaled.bytes.size(), 54u);
    EXPECT_EQ(scaled.bytes[0], 1);
    EXPECT_EQ(scaled.bytes[3 * 2], 1);
    EXPECT_EQ(scaled.bytes[3 * 3], 4);
    EXPECT_EQ(scaled.bytes[18 * 2 + 3 * 5], 4);
}

} // namespace
