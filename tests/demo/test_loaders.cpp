// Reading the show's pictures from a library file written byte by byte here.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/ball_cloud.h"
#include "demo/loaders.h"
#include "demo/part1.h"
#include "demo/part4.h"
#include "framework/globals.h"
#include "library/file_library.h"
#include "tests/address_sanitizer.h"

namespace {

// Writes the low byte first whatever the machine's own byte order: Little(0x1234, 2) gives 0x34,
// 0x12. `bytes` may be at most 4, as a shift by 32 or more is undefined for a 32-bit value.
std::string Little(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += char((v >> (8 * i)) & 0xFF);
    }
    return out;
}

struct Member {
    std::string name;
    std::vector<uint16_t> pixels;
};

// A library file of the given members, removed again with the fixture. The
// header counts `counted` of them, all by default.
class LibraryFile {
public:
    // A `counted` below the number of members leaves the later ones in the file but outside what
    // its header admits to.
    explicit LibraryFile(const std::vector<Member>& members, int counted = -1) {
        // The process id keeps test programs running side by side from overwriting each other's
        // file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("sgdemo." + std::to_string(getpid()) + ".dat"))
                    .string();
        const uint32_t count = counted < 0 ? uint32_t(members.size()) : uint32_t(counted);
        std::string bytes = std::string("trvSFLb\x1A", 8) + Little(count, 2);
        for (const Member& m : members) {
            std::string name = m.name;
            // Names fill a fixed field of 13 bytes, padded with zeros; a longer one would be cut.
            name.resize(13, '\0');
            const uint32_t size = uint32_t(m.pixels.size() * 2);
            // The last field is where the member's data starts: the bytes so far plus this 21-byte
            // entry (13 + 4 + 4). For the first member that is 10 + 21 = 31. The right side is
            // worked out before anything is appended, so bytes.size() is still the start of the
            // entry.
            bytes += name + Little(size, 4) + Little(uint32_t(bytes.size() + 21), 4);
            for (uint16_t p : m.pixels) {
                bytes += Little(p, 2);
            }
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before FileLibrary opens it.
        std::ofstream(path_, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        library_ = new FileLibrary(path_.c_str(), false, 0);
        Library = library_;
    }
    ~LibraryFile() {
        // The global pointer is cleared before the object goes, so no later load can reach a
        // deleted library.
        Library = nullptr;
        delete library_;
        std::remove(path_.c_str());
    }
    // A copy would delete the same library and remove the same file a second time.
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

private:
    std::string path_;
    FileLibrary* library_;
};

std::vector<uint16_t> Pattern(size_t count, uint16_t seed) {
    std::vector<uint16_t> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        // The values wrap at 65536. As 7919 is odd, none repeats within 65536 pixels, so even the
        // largest picture here shows a shifted or misplaced read.
        pixels[i] = static_cast<uint16_t>(seed + i * 7919u);
    }
    return pixels;
}

TEST(Loaders, PicturesAreReadByNameAndMissingOnesShowBlack) {
    const std::vector<uint16_t> presents = Pattern(220 * 19, 5);
    const std::vector<uint16_t> gfx = Pattern(93 * 27, 9);
    const std::vector<uint16_t> texture = Pattern(65536, 3);
    // A recognisable filling, because p1title.raw is left out of the library and the test has to
    // see that the buffer was not touched.
    std::fill(std::begin(TitleScreen), std::end(TitleScreen), uint16_t{0x1234});
    {
        // The library is gone before the checks below, so the pictures must hold pixels of their
        // own.
        LibraryFile file({{"p1gfx.raw", gfx}, {"p1txtre.raw", texture}, {"p1pres.raw", presents}});
        LoadPartOne();
    }
    EXPECT_TRUE(std::equal(texture.begin(), texture.end(), PartOneTexture));
    EXPECT_EQ(PresentsSprite.width, 220);
    EXPECT_EQ(PresentsSprite.height, 19);
    EXPECT_TRUE(std::equal(presents.begin(), presents.end(), PresentsSprite.pixels));
    EXPECT_TRUE(std::equal(gfx.begin(), gfx.end(), GfxLabel.pixels));
    // Missing: the fixed buffer keeps what it held, the picture is black.
    EXPECT_EQ(TitleScreen[0], 0x1234);
    EXPECT_EQ(TitleScreen[63999], 0x1234);
    EXPECT_EQ(CodeLabel.width, 132);
    EXPECT_EQ(CodeLabel.height, 23);
    EXPECT_TRUE(std::all_of(CodeLabel.pixels, CodeLabel.pixels + 132 * 23,
                            [](uint16_t p) { return p == 0; }));
}

TEST(Loaders, AMissingMemberReadsNothingEvenWhenBytesFollowTheLastCountedOne) {
    // The header counts one member; a second one lies after it, uncounted,
    // where a lookup that finds nothing leaves the stream.
    const std::vector<uint16_t> texture = Pattern(65536, 3);
    const std::vector<uint16_t> hidden = Pattern(64000, 17);
    std::fill(std::begin(TitleScreen), std::end(TitleScreen), uint16_t{0x1234});
    {
        LibraryFile file({{"p1txtre.raw", texture}, {"p1title.raw", hidden}}, 1);
        // This name exists in the file but is not counted, while the next one does not exist at
        // all. Both have to be treated as missing, and neither may write a pixel.
        LoadPixels("p1title.raw", TitleScreen, 64000);
        LoadPixels("p1weird.raw", TitleScreen, 64000);
    }
    EXPECT_TRUE(std::all_of(std::begin(TitleScreen), std::end(TitleScreen),
                            [](uint16_t p) { return p == 0x1234; }));
}

TEST(Loaders, AShortLastMemberLeavesTheRestBlack) {
    const std::vector<uint16_t> tv = Pattern(100, 11);
    {
        // The picture needs 102 * 75 = 7650 pixels and the file ends after 100. The first 100 must
        // arrive and the other 7550 must be black, not leftover memory.
        LibraryFile file({{"p4tv.raw", tv}});
        LoadPartFour();
    }
    EXPECT_EQ(TvPicture.width, 102);
    EXPECT_EQ(TvPicture.height, 75);
    EXPECT_TRUE(std::equal(tv.begin(), tv.end(), TvPicture.pixels));
    EXPECT_TRUE(std::all_of(TvPicture.pixels + 100, TvPicture.pixels + 102 * 75,
                            [](uint16_t p) { return p == 0; }));
}

TEST(Loaders, TheBallIsReadIntoSlotZeroAndEveryOtherPixelIsTheKey) {
    const std::vector<uint16_t> ball = Pattern(1024, 1);
    {
        LibraryFile file({{"p4ball.raw", ball}});
        BuildBallSprites();
    }
    EXPECT_TRUE(std::equal(ball.begin(), ball.end(), BallSprites[0]));
    // Slot 31 is the one-pixel ball, so it holds the top-left pixel of the picture and 1023 pixels
    // of key colour.
    EXPECT_EQ(BallSprites[31][0], ball[0]);
    EXPECT_TRUE(std::all_of(BallSprites[31] + 1, BallSprites[31] + 1024,
                            [](uint16_t p) { return p == KeyColour16; }));
}

// Library bytes held in memory behind a stdio stream whose reads fail with EIO
// inside [badFrom, badTo), as a disk with a bad stretch does: a read that
// starts before it stops at its edge.
struct FlakyFile {
    std::string bytes;
    // badFrom is the first byte that fails and badTo the first that works again.
    size_t badFrom, badTo;
    off64_t at = 0;

    static ssize_t Read(void* cookie, char* out, size_t size) {
        auto* f = static_cast<FlakyFile*>(cookie);
        size_t at = size_t(f->at);
        // Only the starting position decides on failure. The position does not move, so trying
        // again without a seek fails again.
        if (at >= f->badFrom && at < f->badTo) {
            errno = EIO;
            return -1;
        }
        size_t end = std::min(f->bytes.size(), at + size);
        // stdio asks for whole buffers, often far more than the caller wants. With badFrom at 60,
        // a large read from 0 delivers 60 bytes and only the next one fails, so the good data
        // before the edge still arrives.
        if (at < f->badFrom) {
            end = std::min(end, f->badFrom);
        }
        // A position at or past the end gives 0, which stdio takes as the end of the file.
        const size_t n = end > at ? end - at : 0;
        std::memcpy(out, f->bytes.data() + at, n);
        f->at += off64_t(n);
        return ssize_t(n);
    }
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto* f = static_cast<FlakyFile*>(cookie);
        const off64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? f->at
                                                  : off64_t(f->bytes.size());
        // fopencookie expects the new absolute position to be written back through `offset`, and 0
        // as the sign of success.
        f->at = base + *offset;
        *offset = f->at;
        return 0;
    }
    // The stream keeps a pointer to this object, which therefore has to outlive it. There is no
    // close function, so closing the stream leaves the object as it is.
    std::FILE* Open() { return fopencookie(this, "rb", {Read, nullptr, Seek, nullptr}); }
};

// The same layout as LibraryFile writes, but kept in memory for FlakyFile and with every member
// counted.
std::string LibraryBytes(const std::vector<Member>& members) {
    std::string bytes = std::string("trvSFLb\x1A", 8) + Little(uint32_t(members.size()), 2);
    for (const Member& m : members) {
        std::string name = m.name;
        name.resize(13, '\0');
        bytes += name + Little(uint32_t(m.pixels.size() * 2), 4) +
                 Little(uint32_t(bytes.size() + 21), 4);
        for (uint16_t p : m.pixels) {
            bytes += Little(p, 2);
        }
    }
    return bytes;
}

TEST(Loaders, EveryPictureThatCannotBeReadIsNamedOnceOnStderr) {
    std::strcpy(Settings.dataFile, "sandglas.dat");
    const std::vector<uint16_t> good = Pattern(4, 1), bad = Pattern(8, 2), cut = Pattern(3, 3);
    const std::vector<Member> members = {{"a.raw", good}, {"bad.raw", bad}, {"cut.raw", cut}};
    // The bad stretch: the data of bad.raw, which starts 10 + 21 + 8 + 21 bytes in.
    FlakyFile flaky{LibraryBytes(members), 60, 76};
    FileLibrary library;
    ASSERT_TRUE(library.OpenStream(flaky.Open(), 0));
    Library = &library;
    std::vector<uint16_t> out(8, 0x5555);
    testing::internal::CaptureStderr();
    LoadPixels("a.raw", out.data(), 4);
    // Compared at once, because the next loads reuse the same buffer.
    const bool readGood = std::equal(good.begin(), good.end(), out.begin());
    LoadPixels("bad.raw", out.data(), 8);
    // cut.raw holds 3 pixels and is the last member, so asking for 5 runs into the end of the
    // file, not into a read error.
    LoadPixels("cut.raw", out.data(), 5);
    const bool readCut = std::equal(cut.begin(), cut.end(), out.begin());
    LoadPixels("gone.raw", out.data(), 2);
    // The walk itself runs into the bad stretch.
    FlakyFile unwalkable{LibraryBytes(members), 40, 60};
    FileLibrary second;
    ASSERT_TRUE(second.OpenStream(unwalkable.Open(), 0));
    Library = &second;
    // The entry of bad.raw fills bytes 39 to 59, and the search has to pass it to reach cut.raw.
    // It fails before the picture is found, so the message carries no pixel count.
    LoadPixels("cut.raw", out.data(), 3);
    // Both libraries are locals, so the global pointer may not outlast this test.
    Library = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sandglass: 'sandglas.dat': picture 'bad.raw' unreadable after 0 of 8 pixels "
              "(Input/output error); shown blank\n"
              "sandglass: 'sandglas.dat': picture 'cut.raw' cut short: 3 of 5 pixels; the rest "
              "shown blank\n"
              "sandglass: 'sandglas.dat': picture 'gone.raw' missing; shown blank\n"
              "sandglass: 'sandglas.dat': picture 'cut.raw' unreadable (Input/output error); "
              "shown blank\n");
    EXPECT_TRUE(readGood);
    EXPECT_TRUE(readCut) << "a member after the bad stretch is still read";
}

#if !defined(SANDGLASS_ADDRESS_SANITIZER)
// Loads an 8 GiB picture with the address space limited to 2 GiB.
void LoadAPictureTooLargeForMemory() {
    rlimit limit{};
    // The hard limit is lowered too, and an ordinary process cannot raise it again. This function
    // may therefore run only in the child process of a death test.
    limit.rlim_cur = limit.rlim_max = size_t{2} << 30;
    setrlimit(RLIMIT_AS, &limit);
    Picture picture{};
    // 65535 * 65535 pixels of 2 bytes come to just under 8 GiB, four times the limit, so the
    // allocation is bound to fail.
    LoadPicture({"p1pres.raw", 65535, 65535, MemberRole::Sprite}, &picture);
}
#endif

TEST(LoadersDeathTest, APictureThatCannotBeAllocatedEndsTheRunWithCodeOne) {
#if defined(SANDGLASS_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    // This style starts the test program afresh for the child instead of continuing from a bare
    // fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadAPictureTooLargeForMemory(), testing::ExitedWithCode(1),
                "Not enough memory for the picture 'p1pres.raw'");
#endif
}

} // namespace
