// The file library: the on-disk layout byte for byte, lookups by name,
// extraction round trips, a library appended to another file, and damaged or
// failing files (counts past the end, members past the end, loops, full disks,
// sources that end early).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "library/file_library.h"
#include "tests/library/library_fixture.h"

namespace {

using testlib::Entry;
using testlib::Header;
using testlib::Pattern;
using testlib::ReadAll;
using testlib::WriteAll;

// Exercises FileLibrary on files in a fresh scratch folder and judges it by the bytes on disk, the
// stream position and the error fields. Healthy libraries are mostly written through AddFile
// inside an inner block, so that the handle is gone before a second one opens the file; damaged
// ones are put together by hand from Header and Entry. A successful lookup leaves the stream at
// the member's data, which is why Tell and ReadAt work on the public Stream right after SeekFile.
// Extraction writes into the current directory, so tests that expect output move to a folder "out"
// first.
class Library : public testlib::ScratchDir {};

// Counts from the start of the file, not of the library: for a library at offset 37 with data at
// 56 inside it, the result is 93. The stream must be open.
long Tell(const FileLibrary& library) {
    return std::ftell(library.Stream);
}

// Reads on from wherever the stream stands, and moves it. The result is cut to what fread
// delivered, so a read at the end of the file gives "" rather than a run of NULs; the checks after
// a miss rely on that.
std::string ReadAt(FileLibrary& library, size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(std::fread(bytes.data(), 1, size, library.Stream));
    return bytes;
}

TEST_F(Library, CreateAndAddWriteTheExactLayout) {
    WriteAll("a.bin", "xyz");
    WriteAll("empty", "");
    WriteAll("c", "\x01\x02");
    {
        FileLibrary library("lib.dat", true, 0);
        ASSERT_NE(library.Stream, nullptr);
        // The header must reach the file while the handle is still open and before a member is
        // added.
        EXPECT_EQ(ReadAll("lib.dat"), Header(0));
        EXPECT_TRUE(library.AddFile("a.bin"));
        EXPECT_TRUE(library.AddFile("empty"));
        EXPECT_TRUE(library.AddFile("c"));
        EXPECT_EQ(library.MemberCount, 3);
    }
    // DataOffset is the old file length plus 21; a size-0 member is followed
    // directly by the next entry.
    const std::string expected = Header(3) + Entry("a.bin", 3, 31) + "xyz" + Entry("empty", 0, 55) +
                                 Entry("c", 2, 76) + "\x01\x02";
    // The 10-byte header and a 21-byte entry put the first data at 31. It ends at 34, so the next
    // data is at 34 + 21 = 55; with size 0 the entry of "c" starts at 55 too, and its data is at
    // 76.
    EXPECT_EQ(ReadAll("lib.dat"), expected);

    FileLibrary reopened("lib.dat", false, 0);
    EXPECT_EQ(std::memcmp(reopened.Magic, LibraryMagic, 8), 0);
    EXPECT_EQ(reopened.MemberCount, 3);
    EXPECT_TRUE(reopened.SeekFile("c"));
    EXPECT_EQ(ReadAt(reopened, 2), "\x01\x02");
    EXPECT_TRUE(reopened.SeekFile("empty"));
    // An empty member is found like the others, although the byte at 55 already belongs to the
    // entry of "c".
    EXPECT_EQ(Tell(reopened), 55);
}

TEST_F(Library, RoundTripsEveryByteAcrossBlockSizes) {
    // Lengths on both sides of 1024, and a whole 2048, catch slips at the edge of a copy block;
    // 5001 is four blocks of 1024 and a rest of 905.
    const std::vector<size_t> sizes = {0, 1, 1023, 1024, 1025, 2048, 5001};
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) {
        // With all 256 values present, NUL, line feed and 0x1A among them, a copy that treats the
        // data as text shows.
        all[size_t(i)] = char(i);
    }
    WriteAll("all", all);
    {
        FileLibrary library("lib.dat", true, 0);
        ASSERT_TRUE(library.AddFile("all"));
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "m" + std::to_string(i);
            // Seeding with the index lets the second loop build the expected bytes again without
            // keeping them.
            WriteAll(name, Pattern(sizes[i], unsigned(i)));
            ASSERT_TRUE(library.AddFile(name.c_str()));
        }
    }
    std::filesystem::create_directory("out");
    // Members are extracted under the names of their sources. In the same folder the comparisons
    // below could read a source file and pass without any extraction.
    std::filesystem::current_path("out");
    FileLibrary library("../lib.dat", false, 0);
    ASSERT_TRUE(library.ExtractFile("all"));
    EXPECT_EQ(ReadAll("all"), all);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "m" + std::to_string(i);
        ASSERT_TRUE(library.ExtractFile(name.c_str())) << name;
        EXPECT_EQ(ReadAll(name), Pattern(sizes[i], unsigned(i))) << name;
        // The extraction has moved the stream, so this also checks that a lookup on the same
        // handle does not depend on where the last call stopped.
        ASSERT_TRUE(library.SeekFile(name.c_str()));
        EXPECT_EQ(ReadAt(library, sizes[i]), Pattern(sizes[i], unsigned(i))) << name;
    }
}

// One request against the library built in the test. The two bytes in `expected` differ for each
// member, so they tell which of two equally named entries was found.
struct Lookup {
    const char* request;
    const char* expected; // data read after the lookup; nullptr: not found
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const Lookup& lookup, std::ostream* out) {
    *out << testlib::CaseName(lookup.request);
}

// As a parameterized fixture, each case gets its own SetUp and folder, so no lookup starts from a
// stream position left by another.
class Lookups : public Library, public ::testing::WithParamInterface<Lookup> {};

TEST_P(Lookups, MatchExactlyAndFindTheFirst) {
    // Names: two "dup" members, two differing in case, one of exactly 12
    // characters, and a prefix of another. "case" has a DataOffset 3 past
    // where its data starts, with 3 bytes of padding after the data: the
    // walk goes on at S + DataOffset + Size, while the data is read right
    // after the entry.
    WriteAll("lib.dat", Header(6) + Entry("dup", 2, 31) + "D1" + Entry("dup", 2, 54) + "D2" +
                            Entry("Case", 2, 77) + "C1" + Entry("case", 2, 103) + "C2" + "pad" +
                            Entry("twelve.chars", 2, 126) + "TW" + Entry("twelve.c", 2, 149) +
                            "T8");
    // The entry of "case" starts at 79 and its data at 100, while 103 + 2 = 105 is the entry of
    // "twelve.chars". Reading the data at DataOffset would give "ad" instead of "C2", and walking
    // on from the end of the data would take the padding at 102 for an entry.
    FileLibrary library("lib.dat", false, 0);
    const Lookup lookup = GetParam();
    const bool found = library.SeekFile(lookup.request);
    if (lookup.expected == nullptr) {
        EXPECT_FALSE(found);
        // The last member's data starts at 149 and is 2 bytes long, hence 151.
        EXPECT_EQ(Tell(library), 151) << "a miss ends after the last member";
        EXPECT_EQ(library.LastError, LibraryError::NotFound);
    } else {
        EXPECT_TRUE(found);
        EXPECT_EQ(ReadAt(library, 2), lookup.expected);
    }
}

// "twelve.charsX" must miss although its first twelve characters match a stored name: a request is
// compared whole, not cut. "twelve" and "du" show that a prefix is not enough either.
INSTANTIATE_TEST_SUITE_P(Names, Lookups,
                         ::testing::Values(Lookup{"dup", "D1"}, Lookup{"Case", "C1"},
                                           Lookup{"case", "C2"}, Lookup{"CASE", nullptr},
                                           Lookup{"twelve.chars", "TW"},
                                           Lookup{"twelve.charsX", nullptr},
                                           Lookup{"twelve.c", "T8"}, Lookup{"twelve", nullptr},
                                           Lookup{"du", nullptr}, Lookup{"", nullptr}),
                         [](const ::testing::TestParamInfo<Lookup>& info) {
                             // GoogleTest takes only letters, digits and '_' here and wants the
                             // names unique. "twelve.c" becomes "twelve_c", so a new request that
                             // differs from another just in punctuation would clash.
                             return testlib::CaseName(info.param.request);
                         });

TEST_F(Library, EmptyLibraryLeavesTheStreamAfterTheHeader) {
    FileLibrary library("lib.dat", true, 0);
    EXPECT_FALSE(library.SeekFile("any"));
    // Ten bytes are the 8 of the magic and the 2 of the count.
    EXPECT_EQ(Tell(library), 10);
    // The name has to be looked up before the output is opened, or a miss would leave an empty
    // file behind.
    EXPECT_FALSE(library.ExtractFile("any"));
    EXPECT_FALSE(testlib::Exists("any"));
}

TEST_F(Library, PathsWithADirectoryKeepTheirFirstTwelveCharacters) {
    std::filesystem::create_directories("sub/dir");
    WriteAll("sub/dir/file.bin", "payload");
    {
        FileLibrary library("lib.dat", true, 0);
        // The path has 16 characters; "sub/dir/file" is its first 12, and the 13th byte of the
        // name field stays NUL. The lookups below find neither the base name nor the uncut path.
        ASSERT_TRUE(library.AddFile("sub/dir/file.bin"));
        EXPECT_FALSE(library.SeekFile("file.bin"));
        EXPECT_FALSE(library.SeekFile("sub/dir/file.bin"));
        EXPECT_TRUE(library.SeekFile("sub/dir/file"));
    }
    EXPECT_EQ(ReadAll("lib.dat"), Header(1) + Entry("sub/dir/file", 7, 31) + "payload");

    // Extraction writes to the relative path of the name.
    std::filesystem::create_directories("out/sub/dir");
    std::filesystem::current_path("out");
    FileLibrary library("../lib.dat", false, 0);
    // The folders under "out" are made beforehand because extraction does not create them;
    // ExtractFileReportsOutputFailures covers the case where they are absent.
    ASSERT_TRUE(library.ExtractFile("sub/dir/file"));
    EXPECT_EQ(ReadAll("sub/dir/file"), "payload");
}

TEST_F(Library, LibraryAppendedToAnotherFileCountsFromItsStart) {
    const std::string host = Pattern(37, 9);
    WriteAll("host.exe", host);
    WriteAll("a", "AAAA");
    WriteAll("b", "BB");
    {
        // The third argument is where the library starts. Here it equals the length of the host,
        // so the header goes right behind the host's last byte.
        FileLibrary library("host.exe", true, 37);
        ASSERT_NE(library.Stream, nullptr);
        ASSERT_TRUE(library.AddFile("a"));
        ASSERT_TRUE(library.AddFile("b"));
    }
    // The stored offsets are those of a library in a file of its own: 31 + 4 + 21 = 56 for "b",
    // with the host's 37 bytes left out.
    EXPECT_EQ(ReadAll("host.exe"),
              host + Header(2) + Entry("a", 4, 31) + "AAAA" + Entry("b", 2, 56) + "BB");
    FileLibrary library("host.exe", false, 37);
    EXPECT_EQ(library.MemberCount, 2);
    ASSERT_TRUE(library.SeekFile("b"));
    EXPECT_EQ(Tell(library), 37 + 56);
    EXPECT_EQ(ReadAt(library, 2), "BB");

    // Creating at an offset needs the file to exist: "rb+" keeps it.
    FileLibrary missing("nothing.exe", true, 37);
    EXPECT_EQ(missing.Stream, nullptr);
    EXPECT_EQ(missing.LastError, LibraryError::OpenFailed);
    EXPECT_FALSE(testlib::Exists("nothing.exe"));
}

TEST_F(Library, OpenReportsMissingAndShortFiles) {
    FileLibrary missing("none.dat", false, 0);
    EXPECT_EQ(missing.Stream, nullptr);
    EXPECT_EQ(missing.LastError, LibraryError::OpenFailed);
    EXPECT_EQ(missing.LastErrno, ENOENT);
    // Calls on a handle that failed to open must return false and not touch the null stream.
    EXPECT_FALSE(missing.SeekFile("x"));
    EXPECT_FALSE(missing.AddFile("none.dat"));

    // These are five of the ten header bytes. The stream stays open all the same, so a caller has
    // to look at the result or LastError and not at Stream alone; with a count of 0, lookups find
    // nothing.
    WriteAll("short.dat", "trvSF");
    FileLibrary shortFile;
    EXPECT_FALSE(shortFile.Open("short.dat", false, 0));
    EXPECT_NE(shortFile.Stream, nullptr);
    EXPECT_EQ(shortFile.LastError, LibraryError::ShortHeader);
    EXPECT_EQ(shortFile.MemberCount, 0);
    EXPECT_FALSE(shortFile.SeekFile("x"));

    // The magic is not checked on opening.
    WriteAll("other.dat", "NOTMAGIC" + testlib::Little16(0));
    FileLibrary other("other.dat", false, 0);
    EXPECT_NE(other.Stream, nullptr);
    EXPECT_EQ(other.LastError, LibraryError::None);
}

TEST_F(Library, ReadOnlyHandlesReadButNeverWrite) {
    WriteAll("a", "AAAA");
    {
        FileLibrary library("lib.dat", true, 0);
        ASSERT_TRUE(library.AddFile("a"));
    }
    const std::string before = ReadAll("lib.dat");
    FileLibrary reader;
    ASSERT_TRUE(reader.OpenReadOnly("lib.dat", 0));
    EXPECT_TRUE(reader.SeekFile("a"));
    EXPECT_EQ(ReadAt(reader, 4), "AAAA");
    // The refused append must leave the count in memory and the bytes on disk as they were.
    EXPECT_FALSE(reader.AddFile("a"));
    EXPECT_EQ(reader.LastError, LibraryError::WriteFailed);
    EXPECT_EQ(reader.MemberCount, 1);
    EXPECT_EQ(ReadAll("lib.dat"), before);

    if (geteuid() == 0) {
        // The skip returns from the test here, after the checks above have run.
        GTEST_SKIP() << "permissions do not bind root";
    }
    // "rb+" needs write permission.
    chmod("lib.dat", 0444);
    FileLibrary update("lib.dat", false, 0);
    EXPECT_EQ(update.Stream, nullptr);
    EXPECT_EQ(update.LastErrno, EACCES);
}

TEST_F(Library, ReadHeaderSeesWhatAnotherHandleWrote) {
    // Another process appends while this handle is open (as when it waits
    // for a lock): the header and the new member must be read from the
    // file, not from what the stream buffered at opening.
    WriteAll("a", "AAAA");
    // The writer comes first because it creates the file that the reader opens.
    FileLibrary writer("lib.dat", true, 0);
    FileLibrary reader;
    ASSERT_TRUE(reader.OpenReadOnly("lib.dat", 0));
    EXPECT_EQ(reader.MemberCount, 0);
    ASSERT_TRUE(writer.AddFile("a"));
    ASSERT_TRUE(reader.ReadHeader());
    EXPECT_EQ(reader.MemberCount, 1);
    EXPECT_TRUE(reader.SeekFile("a"));
    EXPECT_EQ(ReadAt(reader, 4), "AAAA");

    FileLibrary closed;
    EXPECT_FALSE(closed.ReadHeader());
    EXPECT_EQ(closed.LastError, LibraryError::NotOpen);
}

// ---------------------------------------------------------------------------
// Damaged libraries

TEST_F(Library, CountBeyondTheMembersStopsAtTheEndOfTheFile) {
    const std::string bytes = Header(500) + Entry("a", 2, 31) + "AA" + Entry("b", 1, 54) + "B";
    WriteAll("lib.dat", bytes);
    FileLibrary library("lib.dat", false, 0);
    EXPECT_TRUE(library.SeekFile("b"));
    EXPECT_EQ(ReadAt(library, 1), "B");
    EXPECT_FALSE(library.SeekFile("c"));
    // The file ends at 33 + 21 + 1 = 55, where the third entry would start, so the walk stops
    // there in spite of the 498 members still promised by the count.
    EXPECT_EQ(Tell(library), long(bytes.size()));
    EXPECT_EQ(ReadAt(library, 4), "");

    LibraryWalk walk;
    LibraryMember member;
    library.BeginWalk(&walk);
    int members = 0;
    while (library.NextMember(&walk, &member)) {
        ++members;
    }
    EXPECT_EQ(members, 2);
    // Once NextMember returns false, the walk holds the reason, which tells a file that ran out
    // from a count that was used up.
    EXPECT_EQ(walk.end, WalkEnd::EndOfFile);
}

TEST_F(Library, MemberPastTheEndEndsThere) {
    WriteAll("lib.dat",
             Header(2) + Entry("a", 2, 31) + "AA" + Entry("long", 1000, 54) + "only ten b");
    std::filesystem::create_directory("out");
    std::filesystem::current_path("out");
    FileLibrary library("../lib.dat", false, 0);
    EXPECT_FALSE(library.SeekFile("later"));
    // By its size the member would end at 54 + 1000 = 1054, but the file stops after ten bytes of
    // data, at 64. The walk must not seek beyond that.
    EXPECT_EQ(Tell(library), 64);

    // A truncated member fails but its output is kept, unlike a failed write, whose output is
    // removed.
    EXPECT_FALSE(library.ExtractFile("long"));
    EXPECT_EQ(library.LastError, LibraryError::Truncated);
    EXPECT_EQ(ReadAll("long"), "only ten b") << "what there is, is written";
    // The failure must not stick: the same handle still extracts a sound member.
    EXPECT_TRUE(library.ExtractFile("a"));
}

// The two numbers go unchanged into the entry of "bad", which starts at 33 and has its data at 54;
// `what` names the case.
struct DamagedEntry {
    const char* what;
    uint32_t size;
    uint32_t dataOffset;
};

void PrintTo(const DamagedEntry& damaged, std::ostream* out) {
    *out << testlib::CaseName(damaged.what);
}

class DamagedEntries : public Library, public ::testing::WithParamInterface<DamagedEntry> {};

TEST_P(DamagedEntries, WalksEndWithoutLoopingOrReadingPastTheFile) {
    const DamagedEntry damaged = GetParam();
    // The highest count a header can hold keeps the count from ending the walk early, so the walk
    // itself has to notice that it no longer moves forward.
    const std::string bytes = Header(65535) + Entry("a", 2, 31) + "AA" +
                              Entry("bad", damaged.size, damaged.dataOffset) + "XYZ";
    WriteAll("lib.dat", bytes);
    FileLibrary library("lib.dat", false, 0);
    EXPECT_TRUE(library.SeekFile("bad")) << damaged.what;
    EXPECT_FALSE(library.SeekFile("missing")) << damaged.what;
    EXPECT_LE(Tell(library), long(bytes.size())) << damaged.what;
    // With the position at most the file's 57 bytes and nothing left to read, the walk must have
    // ended exactly at the end.
    EXPECT_EQ(ReadAt(library, 1), "") << damaged.what;
}

// Followed blindly, the first case leads back to offset 0 and the second to the entry at 33
// itself, for ever. In 32 bits the last sum, 0xFFFFFFF0 + 54, wraps to 38, which lies inside the
// bad entry, so the sum needs more than 32 bits.
INSTANTIATE_TEST_SUITE_P(Offsets, DamagedEntries,
                         ::testing::Values(DamagedEntry{"offset zero", 0, 0},
                                           DamagedEntry{"offset back to itself", 0, 33},
                                           DamagedEntry{"offset and size overflow 32 bits",
                                                        0xFFFFFFFFu, 0xFFFFFFFFu},
                                           DamagedEntry{"size wraps the offset", 0xFFFFFFF0u, 54}),
                         [](const ::testing::TestParamInfo<DamagedEntry>& info) {
                             return testlib::CaseName(info.param.what);
                         });

// ---------------------------------------------------------------------------
// Failing appends and extractions leave everything as it was

TEST_F(Library, AddFileRefusalsChangeNothing) {
    WriteAll("a", "AAAA");
    std::filesystem::create_directory("folder");
    {
        FileLibrary library("lib.dat", true, 0);
        ASSERT_TRUE(library.AddFile("a"));
    }
    const std::string before = ReadAll("lib.dat");
    FileLibrary library("lib.dat", false, 0);
    EXPECT_FALSE(library.AddFile("missing"));
    EXPECT_EQ(library.LastError, LibraryError::SourceOpenFailed);
    EXPECT_EQ(library.LastErrno, ENOENT);
    EXPECT_FALSE(library.AddFile("folder"));
    EXPECT_EQ(library.MemberCount, 1);
    EXPECT_EQ(ReadAll("lib.dat"), before);

    // A full count would wrap to zero.
    WriteAll("full.dat", Header(65535));
    FileLibrary full("full.dat", false, 0);
    // The source exists and can be read, so the count alone causes the refusal.
    EXPECT_FALSE(full.AddFile("a"));
    EXPECT_EQ(full.LastError, LibraryError::LibraryFull);
    EXPECT_EQ(ReadAll("full.dat"), Header(65535));
}

TEST_F(Library, FullDiskDuringTheCopyLeavesTheOldLibrary) {
    WriteAll("small", "abc");
    WriteAll("big", Pattern(6000, 3));
    {
        FileLibrary library("lib.dat", true, 0);
        ASSERT_TRUE(library.AddFile("small"));
    }
    const std::string before = ReadAll("lib.dat");
    FileLibrary library("lib.dat", false, 0);
    {
        // The library holds 10 + 21 + 3 = 34 bytes, so the 6000 bytes of "big" cross the cap in
        // the middle of the copy, after part of the member could be written. The guard ends before
        // the files are checked and the appends repeated.
        testlib::FileSizeCap cap(4096);
        EXPECT_FALSE(library.AddFile("big"));
    }
    EXPECT_EQ(library.LastError, LibraryError::WriteFailed);
    EXPECT_EQ(library.LastErrno, EFBIG);
    EXPECT_EQ(library.MemberCount, 1);
    EXPECT_EQ(ReadAll("lib.dat"), before);

    // The next member lands where walks look for it.
    ASSERT_TRUE(library.AddFile("small"));
    ASSERT_TRUE(library.AddFile("big"));
    ASSERT_TRUE(library.SeekFile("big"));
    EXPECT_EQ(ReadAt(library, 6000), Pattern(6000, 3));
}

TEST_F(Library, SourceEndingBeforeItsLengthIsNotAdded) {
    // Kernel attribute files report a length of a page but hold a few bytes:
    // the copy meets the end of the source early, as with a file cut meanwhile.
    const char* source = "/sys/devices/system/cpu/online";
    std::FILE* probe = std::fopen(source, "rb");
    if (probe == nullptr) {
        GTEST_SKIP() << source << " is not available";
    }
    std::fseek(probe, 0, SEEK_END);
    const long claimed = std::ftell(probe);
    std::fclose(probe);
    // Where the reported length is true, the source cannot end early and there is nothing to test.
    if (claimed <= long(ReadAll(source).size())) {
        GTEST_SKIP() << source << " reports its true length";
    }
    WriteAll("a", "AAAA");
    FileLibrary library("lib.dat", true, 0);
    ASSERT_TRUE(library.AddFile("a"));
    const std::string before = ReadAll("lib.dat");
    EXPECT_FALSE(library.AddFile(source));
    EXPECT_EQ(library.LastError, LibraryError::SourceShort);
    EXPECT_EQ(library.MemberCount, 1);
    EXPECT_EQ(ReadAll("lib.dat"), before);
}

TEST_F(Library, ExtractFileReportsOutputFailures) {
    WriteAll("big", Pattern(6000, 4));
    std::filesystem::create_directory("d");
    WriteAll("d/x", "x");
    {
        FileLibrary library("lib.dat", true, 0);
        ASSERT_TRUE(library.AddFile("big"));
        ASSERT_TRUE(library.AddFile("d/x"));
    }
    std::filesystem::create_directory("out");
    std::filesystem::current_path("out");
    FileLibrary library("../lib.dat", false, 0);
    // The member's name asks for out/d/x, while the folder "d" exists just one level up.
    EXPECT_FALSE(library.ExtractFile("d/x")) << "its folder does not exist here";
    EXPECT_EQ(library.LastError, LibraryError::OutputOpenFailed);
    EXPECT_EQ(library.LastErrno, ENOENT);
    {
        // The cap is below the member's 6000 bytes, so the output opens and the write then fails
        // partway.
        testlib::FileSizeCap cap(2048);
        EXPECT_FALSE(library.ExtractFile("big"));
    }
    EXPECT_EQ(library.LastError, LibraryError::WriteFailed);
    EXPECT_FALSE(testlib::Exists("big")) << "no half-written copy is left";
}

} // namespace
