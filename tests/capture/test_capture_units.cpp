// The capture program's pieces that need no show: pass lists and excerpt
// points, the picture hash, the WAV header, option errors, surface
// conversion, the video's frame times and its sharp scaling.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <unistd.h>
#include <vector>

#include "platform/display_driver.h"
#include "tools/capture/images.h"
#include "tools/capture/options.h"
#include "tools/capture/outputs.h"
#include "tools/capture/video.h"

namespace {

using capture::PassList;

// Both ends of a range belong to it, so the values probed sit on each side of every edge: 99 is in
// and 100 is out, 999 is out and 1000 is in, 1010 is in and 1011 is out. The single pass 500 acts
// as a range of one, with 499 and 501 outside.
TEST(PassList, RangesAndSinglePasses) {
    std::string error;
    // Parse gives a result that can be empty. The ASSERT that follows has to come before the first
    // use of the arrow operator and prints the parser's message if the list was refused.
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
    // Each string breaks the syntax in its own way: no items, empty items, a range without its end
    // or its start, a range running backwards, letters, a second dash. The last is 2 to the 32nd,
    // one more than a uint32_t holds, and must be refused instead of wrapping round to pass 0.
    for (const char* bad : {"", ",", "5-", "-5", "9-3", "1,,2", "x", "1-2-3", "4294967296"}) {
        // A fresh string for each case, so that a message from an earlier refusal cannot satisfy
        // the check that this one explains itself.
        std::string error;
        EXPECT_FALSE(PassList::Parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Every row must give UsageError and a message holding the row's fragment. Matching a fragment
// leaves the rest of the wording free to change, but still ties each mistake to its own
// explanation.
TEST(Options, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    // The first argument stands where the program's name would be. The excerpt rows compare like
    // with like (1:00 against 59s) and also a time with a pass (2:00 against pass 1000), so both
    // kinds of point need a common scale before their order can be judged.
    const Case cases[] = {
        {{"x", "--bogus"}, "unknown option '--bogus'"},
        {{"x", "--trace"}, "needs a value"},
        {{"x", "--draw-ms", "ten"}, "whole number"},
        {{"x", "--raw"}, "need --frames"},
        {{"x", "--video", "x.avi"}, "FILE.mp4"},
        {{"x", "--fps", "30"}, "--fps needs --video"},
        {{"x", "--video", "a.mp4", "--fps", "0"}, "1 to 240"},
        {{"x", "--video", "a.mp4", "--size", "641x480"}, "even numbers"},
        {{"x", "--video", "a.mp4", "--crf", "52"}, "0 to 51"},
        {{"x", "--from", "10"}, "need --video or --wav"},
        {{"x", "--wav", "a.wav", "--from", "1:00", "--until", "59s"}, "before --from"},
        {{"x", "--wav", "a.wav", "--from", "2:00", "--until", "1000"}, "before --from"},
        {{"x", "--wav", "a.wav", "--until", "0s"}, "nothing to write"},
        {{"x", "--draw-ms", "1001"}, "0 to 1000"},
        {{"x", "--wav", "a.wav", "--until", "soon"}, "a pass (1200) or a time"},
        {{"x", "--video", "a.mp4", "--preset", "quick"}, "x264's presets"},
        {{"x", "--lossless"}, "--lossless needs --video"},
        {{"x", "--video", "a.mp4", "--lossless", "--crf", "0"}, "neither --crf"},
        {{"x", "--video", "a.mp4", "--youtube", "--size", "640x480"}, "--youtube sets"},
    };
    for (const Case& c : cases) {
        capture::Options options;
        std::string error;
        std::vector<char*> argv;
        for (const char* a : c.args) {
            // ParseOptions takes a plain char** as main does, hence the cast. The strings are
            // literals, so the parser must not write through these pointers.
            argv.push_back(const_cast<char*>(a));
        }
        EXPECT_EQ(capture::ParseOptions(int(argv.size()), argv.data(), &options, &error),
                  capture::ParseResult::UsageError);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// The ends of every range are taken, and the values just past them refused.
TEST(Options, RangesIncludeTheirEnds) {
    // A row holds only the arguments under test; the loop puts the program's name and a video file
    // in front of them.
    struct Case {
        std::vector<const char*> args;
        bool taken;
        std::function<bool(const capture::Options&)> holds; // for a taken case
    };
    const Case cases[] = {
        {{"--fps", "1"}, true, [](const capture::Options& o) { return o.fps == 1; }},
        {{"--fps", "240"}, true, [](const capture::Options& o) { return o.fps == 240; }},
        {{"--fps", "241"}, false, nullptr},
        {{"--size", "16x16"},
         true,
         [](const capture::Options& o) { return o.videoWidth == 16 && o.videoHeight == 16; }},
        {{"--size", "7680x4320"},
         true,
         [](const capture::Options& o) { return o.videoWidth == 7680 && o.videoHeight == 4320; }},
        {{"--size", "14x16"}, false, nullptr},
        {{"--size", "16x14"}, false, nullptr},
        {{"--size", "7682x4320"}, false, nullptr},
        {{"--size", "7680x4322"}, false, nullptr},
        {{"--size", "640x481"}, false, nullptr}, // an odd height
        {{"--crf", "0"}, true, [](const capture::Options& o) { return o.crf == 0; }},
        {{"--crf", "51"}, true, [](const capture::Options& o) { return o.crf == 51; }},
        {{"--from", "100", "--until", "100"},
         true,
         [](const capture::Options& o) {
             // Each optional is tested before it is dereferenced, and isPass before the pass
             // number is compared. An excerpt that starts and ends at pass 100 is accepted, while
             // one from 101 to 100 is refused.
             return o.from && o.from->isPass && o.from->pass == 100 && o.until && o.until->isPass &&
                    o.until->pass == 100;
         }},
        {{"--from", "101", "--until", "100"}, false, nullptr},
    };
    for (const Case& c : cases) {
        // Options such as --fps are refused when there is no --video. Without this common start
        // the accepted rows would fail, and the refused ones would pass for the wrong reason.
        std::vector<char*> argv = {const_cast<char*>("x"), const_cast<char*>("--video"),
                                   const_cast<char*>("a.mp4")};
        std::string shown;
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
            shown += std::string(" ") + a;
        }
        capture::Options options;
        std::string error;
        const capture::ParseResult parsed =
            capture::ParseOptions(int(argv.size()), argv.data(), &options, &error);
        // Refused rows carry an empty function, and calling an empty std::function throws, so
        // holds may be called only in this branch.
        if (c.taken) {
            EXPECT_EQ(parsed, capture::ParseResult::Run) << shown << ": " << error;
            EXPECT_TRUE(c.holds(options)) << shown;
        } else {
            EXPECT_EQ(parsed, capture::ParseResult::UsageError) << shown;
        }
    }
}

// The video's ffmpeg command: the BT.709 tags and matrix by default, RGB at
// quantizer 0 when lossless, YouTube's shape with --youtube.
TEST(Video, EncoderAndMuxArgumentsFollowTheOptions) {
    // Runs the arguments through the real parser, so that the encoder is tested with the defaults
    // a user would get. A failed parse is reported with EXPECT, because ASSERT returns without a
    // value and does not compile in a lambda that returns one.
    auto parse = [](std::vector<const char*> args) {
        capture::Options o;
        std::string error;
        EXPECT_EQ(
            capture::ParseOptions(int(args.size()), const_cast<char**>(args.data()), &o, &error),
            capture::ParseResult::Run)
            << error;
        // The values are matched by position, so their order must stay in step with VideoSettings.
        // The video file's name fills the first two places.
        return capture::VideoSettings{o.videoFile, o.videoFile, o.videoWidth, o.videoHeight, o.fps,
                                      o.crf,       o.preset,    o.lossless,   o.youtube};
    };
    // Puts a space before every argument and one after the last. The fragments searched for have
    // spaces at both ends, so they match whole arguments: " -crf 13 " is not found in " -crf 130
    // ".
    auto joined = [](const std::vector<std::string>& args) {
        std::string all;
        for (const std::string& a : args) {
            all += " " + a;
        }
        return all + " ";
    };
    // Only the output file is given here, so size, rate, preset and quality are all the parser's
    // defaults.
    const std::string plain =
        joined(capture::EncodeArguments(parse({"x", "--video", "a.mp4"}), "v"));
    for (const char* part :
         {" -s 1440x1080 ", " -r 60 ", " -c:v libx264 ", " -preset superfast ", " -crf 13 ",
          " -pix_fmt yuv420p ", " -colorspace bt709 ", " -color_primaries bt709 ",
          " -color_trc bt709 ", " -color_range tv "}) {
        EXPECT_NE(plain.find(part), std::string::npos) << part << " in" << plain;
    }
    // Lossless replaces the codec, the pixel format and the quality setting, but a preset chosen
    // by the user must still reach the encoder.
    const std::string lossless = joined(capture::EncodeArguments(
        parse({"x", "--video", "a.mp4", "--lossless", "--preset", "slow"}), "v"));
    for (const char* part : {" -c:v libx264rgb ", " -qp 0 ", " -preset slow ", " -pix_fmt rgb24 ",
                             " -colorspace rgb "}) {
        EXPECT_NE(lossless.find(part), std::string::npos) << part << " in" << lossless;
    }
    // Kept in a variable because the same settings feed both commands, the encoding here and the
    // muxing below. At 60 frames a second, -g 30 allows at most half a second between key frames.
    const capture::VideoSettings youtube = parse({"x", "--video", "a.mp4", "--youtube"});
    const std::string tube = joined(capture::EncodeArguments(youtube, "v"));
    for (const char* part : {" -s 2880x2160 ", " -r 60 ", " -g 30 ", " -bf 2 ", " +cgop "}) {
        EXPECT_NE(tube.find(part), std::string::npos) << part << " in" << tube;
    }
    const std::string mux = joined(capture::MuxArguments(youtube, "v.mp4", "a.wav"));
    for (const char* part : {" -b:a 384k ", " -ar 48000 ", " aac_low ", " +faststart "}) {
        EXPECT_NE(mux.find(part), std::string::npos) << part << " in" << mux;
    }
}

// BT.709 in video range: the primaries and the ends of the grey scale at
// their textbook codes, each 2 x 2 block's colour in its own chroma sample.
TEST(Images, Yuv420ByTheBt709MatrixInVideoRange) {
    struct Case {
        uint8_t r, g, b;
        uint8_t y, cb, cr;
    };
    // Red as an example: luma is 16 + 219 x 0.2126 = 62.6, so 63; Cb is 128 - 224 x 0.2126 /
    // 1.8556 = 102.3, so 102; Cr is at its upper end, 128 + 112 = 240. The greys have both chroma
    // values at the middle, 128.
    const Case cases[] = {
        {255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128},   {255, 0, 0, 63, 102, 240},
        {0, 255, 0, 173, 42, 26},       {0, 0, 255, 32, 240, 118},
    };
    for (const Case& left : cases) {
        // The index picks red, so the order of the table matters here. In the pass where the left
        // block is red too, the whole picture has one colour.
        const Case& right = cases[2];
        // 4 x 2 pixels: the left 2 x 2 block one colour, the right one red.
        std::vector<uint8_t> rgb;
        for (int i = 0; i < 8; ++i) {
            // i % 4 is the column: 0 and 1 fall in the left block, 2 and 3 in the right one, in
            // both rows.
            const Case& c = i % 4 < 2 ? left : right;
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
        // Twelve bytes are 8 luma samples, 2 Cb and 2 Cr. The filler 0xEE (238) is not among the
        // expected values, so a byte left unwritten shows up in the comparison.
        std::vector<uint8_t> yuv(12, 0xEE);
        capture::RgbToYuv420Bt709(rgb.data(), 4, 2, yuv.data());
        // The planes follow one another: both luma rows, then Cb for the left and right block,
        // then Cr. A mix-up of the two blocks or of the two chroma planes changes the result.
        const std::vector<uint8_t> expected = {left.y,  left.y,   right.y, right.y,
                                               left.y,  left.y,   right.y, right.y,
                                               left.cb, right.cb, left.cr, right.cr};
        EXPECT_EQ(yuv, expected) << int(left.r) << "," << int(left.g) << "," << int(left.b);
    }
}

TEST(PictureHash, IsXxh3SixtyFourWithSeedZero) {
    // The reference value of XXH3 64 for no input (seed 0), and a picture's
    // hash that follows a change in its last byte.
    EXPECT_EQ(capture::PictureHash("", 0), 0x2d06800538d394c2ull);
    std::vector<uint8_t> picture(128000, 0x5a);
    const uint64_t before = capture::PictureHash(picture.data(), picture.size());
    // Flips a single bit at the very end, which would go unnoticed if the hash stopped short of
    // the full size.
    picture.back() ^= 1;
    EXPECT_NE(capture::PictureHash(picture.data(), picture.size()), before);
}

TEST(WavWriter, HeaderCountsTheFramesWritten) {
    // The process id keeps test runs going on at the same time from writing to one another's file.
    const std::string path =
        testing::TempDir() + "capture_test-" + std::to_string(getpid()) + ".wav";
    {
        // The writer lives in its own block so that it is destroyed before the file is read back.
        // The sizes checked below are those of the finished file.
        capture::WavWriter wav(capture::OpenForWriting(path, path), 48000);
        const int16_t samples[6] = {1, -1, 0x1234, -0x1234, 32767, -32768};
        // The count is in stereo frames, not samples: six samples of two bytes make 3 frames and
        // 12 bytes of data.
        wav.Append(samples, 3);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // 44 bytes of header and 12 of samples. A shorter file has to stop the test here, since the
    // checks below index the bytes directly.
    ASSERT_EQ(bytes.size(), 44u + 12u);
    // Puts the number together byte by byte, lowest first, so the result does not depend on the
    // byte order of the machine.
    auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 56 - 8 = 48, which is 36 + 12. The
    // size at offset 40 counts the samples alone.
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
    // Five bits a channel: green 16 of 31 is about 132 and blue 8 of 31 about 66, close to the
    // 0x82 and 0x42 of the deeper formats. The third value is padding and must not turn up in the
    // picture.
    const uint16_t p555[] = {(31 << 10) | (16 << 5) | 8, 0x001F, 0xDEAD};
    // Bytes in the order blue, green, red. Two pixels take 6 bytes and the pitch is 7, so a row
    // need not end on a multiple of the pixel size.
    const uint8_t p24[] = {0x42, 0x82, 0xFF, 0xFF, 0, 0, 0xEE};
    const uint32_t p32[] = {0x00FF8242, 0x000000FF, 0xDEADBEEF};
    // Each view gives the pixels, width, height, pitch in bytes, bits per pixel and a flag. The
    // first two views are both 16 bits deep, and only the flag says that the second has five bits
    // of green and not six.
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
        // A five-bit channel moves in steps of about 8 (255 / 31), so rounding can miss the exact
        // value by about 4. Full and zero channels must come out exact, and are compared without
        // tolerance.
        EXPECT_NEAR(image.bytes[1], 0x82, 4) << view.bits;
        EXPECT_NEAR(image.bytes[2], 0x42, 4) << view.bits;
        EXPECT_EQ(image.bytes[3], 0) << view.bits;
        EXPECT_EQ(image.bytes[5], 0xFF) << view.bits;
    }
}

TEST(ShowPoint, PassesAndTimes) {
    // The field that does not apply is expected to be 0: micros for a pass, pass for a time.
    struct Case {
        const char* text;
        bool ok, isPass;
        uint32_t pass;
        uint64_t micros;
    };
    // A bare number is a pass; a trailing s or a colon makes a time. "1:23.5" is 60 + 23.5
    // seconds, 83500000 microseconds, the same as "83.5s". After a colon the seconds need two
    // digits and must stay below 60, and a decimal point needs digits after it.
    const Case cases[] = {
        {"1200", true, true, 1200, 0},
        {"0", true, true, 0, 0},
        {"83.5s", true, false, 0, 83500000},
        {"2s", true, false, 0, 2000000},
        {"1:23.5", true, false, 0, 83500000},
        {"0:05", true, false, 0, 5000000},
        {"1:5", false, false, 0, 0},
        {"1:65", false, false, 0, 0},
        {"s", false, false, 0, 0},
        {"1.s", false, false, 0, 0},
        {"-3", false, false, 0, 0},
        {"", false, false, 0, 0},
        {"1:23:45", false, false, 0, 0},
        {"12x", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto point = capture::ShowPoint::Parse(c.text);
        // An ASSERT, because a wrong answer here would let the lines below read an empty optional.
        ASSERT_EQ(point.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(point->isPass, c.isPass) << c.text;
            EXPECT_EQ(point->pass, c.pass) << c.text;
            EXPECT_EQ(point->micros, c.micros) << c.text;
        }
    }
}

TEST(FrameTimes, SixtyFramesASecondOverThirtyMillisecondPasses) {
    // Pictures every 30 ms from 1000 us, frames every 16.67 ms: 1.8 frames a
    // picture, so four pictures of two frames and one of one.
    capture::FrameTimes times(60);
    EXPECT_EQ(times.TakeDueBefore(5000), 0u) << "not started";
    times.Start(1000);
    std::vector<uint32_t> counts;
    // The limits run from 31000 to 181000. Frame 9 falls exactly on 151000 and so is not before
    // the fifth limit: that picture gets only the frame at 134333, and the sixth gets those at
    // 151000 and 167667.
    for (uint64_t at = 1000 + 30000; at <= 1000 + 180000; at += 30000) {
        counts.push_back(times.TakeDueBefore(at));
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 2, 2, 2, 1, 2}));
    EXPECT_EQ(times.Counted(), 11u);
    EXPECT_EQ(times.TakeDueBefore(1000 + 180000), 0u) << "each frame counted once";
}

// An interlaced picture, lit rows of distinct colours on black rows between.
capture::RgbImage Interlaced(int width, int height) {
    // The buffer starts at zero, so the odd rows skipped by the loop are already black.
    capture::RgbImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3, 0)};
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.bytes[(size_t(y) * width + x) * 3];
            p[0] = 200;
            // Green tells the columns apart and blue the rows, while red is the same 200 in each
            // lit pixel. Adding x in a byte works for widths up to 246.
            p[1] = uint8_t(10 + x);
            p[2] = uint8_t(50 + y);
        }
    }
    return image;
}

TEST(SharpScaler, ScanLinesKeepEqualWeightAtAScaleThatIsNoWholeNumber) {
    // 16x10 into 90x64: the 4:3 area is 84x63 (multiples 5 x 6 make 80x60),
    // so rows of 6 pixels are smoothed over 6.3: never 6 for some and 7 for others.
    const capture::RgbImage image = Interlaced(16, 10);
    const capture::SharpScaler scaler(16, 10, 90, 64);
    // Six bytes more than the frame needs, filled with a marker; the last one must survive the
    // scaling.
    std::vector<uint8_t> out(size_t(90) * 64 * 3 + 6, 0xAB);
    scaler.Scale(image, out.data());
    EXPECT_EQ(out[out.size() - 1], 0xAB) << "wrote past the frame";
    const platform::ScreenArea area = platform::MonitorArea(90, 64);
    // Outside the area: black.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 90; ++x) {
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            if (!inside) {
                ASSERT_EQ(out[(size_t(y) * 90 + x) * 3], 0) << x << "," << y;
            }
        }
    }
    // Down the middle column: each lit source row gives the same total red.
    const int x = area.x + area.width / 2;
    // Collects the red of each unbroken run of lit output rows. Red is equal along a lit source
    // row, so blending between neighbouring columns does not disturb the sums.
    std::vector<int> lineRed;
    int sum = 0;
    bool inLine = false;
    for (int y = area.y; y < area.y + area.height; ++y) {
        const int red = out[(size_t(y) * 90 + x) * 3];
        if (red > 0) {
            sum += red;
            inLine = true;
        } else if (inLine) {
            // A run is stored only when a black row follows it. The last lit source row is 8 and
            // row 9 is black, so the fifth run is closed before the area ends.
            lineRed.push_back(sum);
            sum = 0;
            inLine = false;
        }
    }
    ASSERT_EQ(lineRed.size(), 5u) << "five lit lines, each apart";
    for (int total : lineRed) {
        // Rounding moves a few units; a whole pixel row more would be 1/6 (17%).
        EXPECT_NEAR(total, lineRed[0], lineRed[0] / 50) << "a scan line thicker than the others";
    }
}

TEST(SharpScaler, AWholeMultipleIsPlainRepetition) {
    capture::RgbImage image{2, 1, {1, 2, 3, 4, 5, 6}};
    // 2x1 into 8x6: area 8x6, multiples 4 x 6: every pixel repeated exactly.
    const capture::SharpScaler scaler(2, 1, 8, 6);
    std::vector<uint8_t> out(8 * 6 * 3);
    scaler.Scale(image, out.data());
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = &out[(size_t(y) * 8 + x) * 3];
            // The left four columns must repeat the first pixel and the right four the second. Any
            // smoothing at the border would give a red between 1 and 4.
            EXPECT_EQ(p[0], x < 4 ? 1 : 4) << x << "," << y;
            EXPECT_EQ(p[2], x < 4 ? 3 : 6) << x << "," << y;
        }
    }
}

} // namespace
