// The sfl program, run as a user runs it: exit codes and messages, listings,
// byte-for-byte round trips, libraries appended to other files, extraction
// that stays inside its folder, and check's findings on damaged libraries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/library/library_fixture.h"
#include "tests/sfl/sfl_runner.h"

namespace {

using testlib::Entry;
using testlib::Exists;
using testlib::Header;
using testlib::Pattern;
using testlib::ReadAll;
using testlib::WriteAll;
using testsfl::FolderNames;
using testsfl::Sfl;
using testsfl::SflRun;

// The tests name their files relatively and compare whole folder listings, so they rely on an
// empty current folder to start in. Sfl hands that same folder to the child and removes its own
// capture files before returning, so a listing taken after a run shows the test's files and
// whatever sfl left.
class SflTool : public testlib::ScratchDir {};

// ---------------------------------------------------------------------------
// The command line

struct UsageCase {
    // Becomes the last part of the gtest name through the lambda at the end of the suite, so it
    // has to be unique in the list and hold just letters, digits or underscores.
    const char* name; // the case's test name
    // Everything after the program name. An empty list runs sfl with no arguments at all.
    std::vector<std::string> args;
    // The middle of the error line. The test puts "sfl: " before it and the pointer to --help
    // after it, so neither belongs here.
    const char* message;
};

// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const UsageCase& usage, std::ostream* out) {
    *out << usage.name;
}

// WithParamInterface adds the parameter to a fixture that already has a base. TestWithParam would
// bring in a second testing::Test.
class Usage : public SflTool, public ::testing::WithParamInterface<UsageCase> {};

// Status 2 is for a command line that makes no sense, while the other tests expect 1 for work that
// failed. No case creates the "lib" it names, so getting the usage message instead of "cannot
// open" also shows that the arguments are judged before any file is touched.
TEST_P(Usage, ErrorsExitWithTwoAndOneLine) {
    const SflRun run = Sfl(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Compares the whole of standard error, so a second line or a changed hint fails as well as a
    // wrong message.
    EXPECT_EQ(run.err, std::string("sfl: ") + GetParam().message + " (see 'sfl --help')\n");
}

// The offset cases sit at the edges of an unsigned 32-bit value: 4294967296 is one more than the
// largest, 4294967295, and must be refused rather than wrap to 0. In the negative case "-1" is a
// separate argument, so it also shows that the word after --start-offset is taken as its value and
// not as another option.
INSTANTIATE_TEST_SUITE_P(
    Cases, Usage,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "no command given"},
        UsageCase{"UnknownCommand", {"pack", "x"}, "unknown command 'pack'"},
        UsageCase{"NoLibrary", {"list"}, "list needs a library file"},
        UsageCase{"AddWithoutFiles", {"add", "lib"}, "add needs files to add"},
        UsageCase{"ExtractWithoutNames", {"extract", "lib"}, "extract needs member names"},
        UsageCase{"RemoveWithoutNames", {"remove", "lib"}, "remove needs member names"},
        UsageCase{"ReplaceWithoutFiles", {"replace", "lib"}, "replace needs files to put in place"},
        UsageCase{
            "ListWithExtra", {"list", "lib", "extra"}, "list takes only the library, not 'extra'"},
        UsageCase{
            "RepairWithExtra", {"repair", "lib", "x"}, "repair takes only the library, not 'x'"},
        UsageCase{"UnknownOption", {"--frob", "list", "lib"}, "unknown option '--frob'"},
        UsageCase{"JsonOutsideList", {"add", "--json", "lib", "a"}, "--json belongs to list"},
        UsageCase{"DirectoryOutsideExtract",
                  {"list", "lib", "-C", "d"},
                  "-C belongs to extract and extract-all"},
        UsageCase{"ForceOutsideCreateAndExtract",
                  {"list", "--force", "lib"},
                  "--force belongs to create, extract and extract-all"},
        UsageCase{
            "DryRunOutsideRepair", {"add", "--dry-run", "lib", "a"}, "--dry-run belongs to repair"},
        UsageCase{"OffsetWithoutValue",
                  {"list", "lib", "--start-offset"},
                  "--start-offset needs a value"},
        UsageCase{"OffsetTooLarge",
                  {"list", "lib", "--start-offset=4294967296"},
                  "--start-offset: '4294967296' is not a whole number from 0 to 4294967295"},
        UsageCase{"OffsetNegative",
                  {"list", "lib", "--start-offset", "-1"},
                  "--start-offset: '-1' is not a whole number from 0 to 4294967295"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Help that was asked for is a result, so it goes to standard output with status 0. The usage
// errors above leave standard output empty and exit with 2.
TEST_F(SflTool, HelpAndVersionGoToStandardOutput) {
    const SflRun help = Sfl({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The
    // version check below does the same, which leaves the version number itself free to change.
    EXPECT_EQ(help.out.rfind("Usage: sfl ", 0), 0u);
    // A sample of the commands and options, not the whole text, so the help can be reworded
    // without breaking the test.
    for (const char* command : {"extract-all LIB", "repair LIB", "remove LIB NAME...",
                                "replace LIB FILE...", "--no-wait", "--dry-run"}) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    }
    EXPECT_EQ(help.err, "");
    const SflRun version = Sfl({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("sfl (Sandglass) ", 0), 0u);
}

// ---------------------------------------------------------------------------
// Building, listing, extracting

TEST_F(SflTool, CreateListAndExtractAllRoundTrip) {
    // The path is chosen so that its first 12 characters, "art/pictures", end exactly at a folder
    // name. Cutting it gives a member that looks like a file inside "art", and extraction has to
    // create that folder.
    std::filesystem::create_directories("art/pictures");
    WriteAll("p1title", Pattern(3000, 1));
    WriteAll("art/pictures/ball.raw", Pattern(7, 2));
    WriteAll("zero", "");

    // A normal file, a path too long for the name field and an empty file go in together. The
    // empty one matters because its data offset is also the end of the library.
    const SflRun create = Sfl({"create", "lib.dat", "p1title", "art/pictures/ball.raw", "zero"});
    EXPECT_EQ(create.status, 0) << create.err;
    // Shortening a name is reported as a note, and the status stays 0.
    EXPECT_EQ(create.err,
              "sfl: note: 'art/pictures/ball.raw' is stored as 'art/pictures' (names hold 12 "
              "characters)\n");
    // The header takes 10 bytes and an entry 21 (13 for the name, 4 each for size and offset),
    // with the data right behind its entry. The first data is therefore at 10 + 21 = 31, the
    // second at 31 + 3000 + 21 = 3052 and the third at 3052 + 7 + 21 = 3080.
    EXPECT_EQ(ReadAll("lib.dat"), Header(3) + Entry("p1title", 3000, 31) + Pattern(3000, 1) +
                                      Entry("art/pictures", 7, 3052) + Pattern(7, 2) +
                                      Entry("zero", 0, 3080));

    const SflRun list = Sfl({"list", "lib.dat"});
    EXPECT_EQ(list.status, 0);
    // Listings are compared to the character, so the column widths are part of what is fixed here.
    // The last column is the data offset stored in the entry, not the position of the entry.
    EXPECT_EQ(list.out, "lib.dat: 3 members\n"
                        "p1title            3000         31\n"
                        "art/pictures          7       3052\n"
                        "zero                  0       3080\n");
    const SflRun json = Sfl({"list", "--json", "lib.dat"});
    EXPECT_EQ(json.status, 0);
    // The JSON form carries the same sizes and offsets as the table, along with the start offset
    // and a "complete" flag. Changing its keys or spacing breaks this comparison.
    EXPECT_EQ(json.out, "{\n  \"library\": \"lib.dat\",\n  \"startOffset\": 0,\n"
                        "  \"memberCount\": 3,\n  \"complete\": true,\n  \"members\": [\n"
                        "    {\"name\": \"p1title\", \"size\": 3000, \"offset\": 31},\n"
                        "    {\"name\": \"art/pictures\", \"size\": 7, \"offset\": 3052},\n"
                        "    {\"name\": \"zero\", \"size\": 0, \"offset\": 3080}\n  ]\n}\n");

    std::filesystem::create_directory("out");
    const SflRun all = Sfl({"extract-all", "lib.dat", "-C", "out"});
    EXPECT_EQ(all.status, 0) << all.err;
    // The contents come back under the stored names, so the 7 bytes of ball.raw are now in
    // out/art/pictures.
    EXPECT_EQ(ReadAll("out/p1title"), Pattern(3000, 1));
    EXPECT_EQ(ReadAll("out/art/pictures"), Pattern(7, 2));
    // Checked apart from the contents, because an empty string alone might not tell an empty file
    // from an absent one.
    EXPECT_TRUE(Exists("out/zero"));
    EXPECT_EQ(ReadAll("out/zero"), "");

    // Existing files are kept unless --force.
    WriteAll("out/p1title", "mine");
    // The target folder is spelled three ways in this test: "-C out", "--directory=out" and
    // "-Cout". All three have to reach the same place.
    const SflRun again = Sfl({"extract", "lib.dat", "p1title", "--directory=out"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "sfl: 'out/p1title' exists; give --force to overwrite it\n");
    EXPECT_EQ(ReadAll("out/p1title"), "mine");
    EXPECT_EQ(Sfl({"extract", "lib.dat", "p1title", "-Cout", "--force"}).status, 0);
    EXPECT_EQ(ReadAll("out/p1title"), Pattern(3000, 1));
}

// The library starts out as a file that is no library at all, so any write that slips past a
// refusal shows up as a changed "precious".
TEST_F(SflTool, CreateAndAddKeepWhatIsThere) {
    WriteAll("a", "AAAA");
    WriteAll("lib.dat", "precious");
    const SflRun refused = Sfl({"create", "lib.dat", "a"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "sfl: 'lib.dat' exists; give --force to replace it\n");
    EXPECT_EQ(ReadAll("lib.dat"), "precious");

    // A missing source is found before anything is written.
    const SflRun missing = Sfl({"create", "--force", "lib.dat", "a", "gone"});
    // Even with --force the old file survives, because the sources are looked at before the target
    // is replaced. The good source "a" before the missing one makes no difference.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sfl: cannot open 'gone': No such file or directory\n");
    EXPECT_EQ(ReadAll("lib.dat"), "precious");

    // ASSERT instead of EXPECT, since the rest of the test builds on this library and would only
    // produce misleading failures without it.
    ASSERT_EQ(Sfl({"create", "--force", "lib.dat", "a"}).status, 0);
    const std::string one = Header(1) + Entry("a", 4, 31) + "AAAA";
    EXPECT_EQ(ReadAll("lib.dat"), one);

    std::filesystem::create_directory("folder");
    const SflRun folder = Sfl({"add", "lib.dat", "folder"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "sfl: cannot add 'folder': not a regular file\n");
    const SflRun itself = Sfl({"add", "lib.dat", "lib.dat"});
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.err, "sfl: cannot add 'lib.dat': it is the library itself\n");
    // Both refused adds must leave the count in the header and the length of the file as they
    // were.
    EXPECT_EQ(ReadAll("lib.dat"), one);

    // A second member of the same name is allowed and is appended, not put in place of the first.
    // Its data offset is 31 + 4 + 21 = 56.
    const SflRun duplicate = Sfl({"add", "lib.dat", "a"});
    EXPECT_EQ(duplicate.status, 0);
    EXPECT_EQ(duplicate.err,
              "sfl: note: 'lib.dat' already has a member 'a'; lookups find the earlier one\n");
    EXPECT_EQ(ReadAll("lib.dat"),
              Header(2) + Entry("a", 4, 31) + "AAAA" + Entry("a", 4, 56) + "AAAA");

    // Names are stored as given, even those that extraction will refuse.
    std::filesystem::create_directory("abcdefghijk");
    WriteAll("abcdefghijk/x", "X");
    // The path has 13 characters and the name field holds 12 plus a NUL, so just the "x" is lost
    // and the stored name ends in a slash. Adding succeeds with two notes: one for the cut, one
    // because extraction will take the name for a folder.
    const SflRun folderName = Sfl({"add", "lib.dat", "abcdefghijk/x"});
    EXPECT_EQ(folderName.status, 0);
    EXPECT_EQ(folderName.err, "sfl: note: 'abcdefghijk/x' is stored as 'abcdefghijk/' (names "
                              "hold 12 characters)\n"
                              "sfl: note: 'abcdefghijk/' will not be extracted: the name is a "
                              "folder, not a file\n");
}

TEST_F(SflTool, LibraryAppendedToAnotherFile) {
    const std::string host = Pattern(100, 5);
    WriteAll("host.bin", host);
    WriteAll("a", "AAAA");
    // The start offset equals the length of the host file, so the library is appended without
    // cutting anything.
    const SflRun create = Sfl({"create", "--start-offset", "100", "host.bin", "a"});
    EXPECT_EQ(create.status, 0) << create.err;
    // Offsets inside the library count from its own header, not from the start of the file: the
    // data is at 31 in the entry although it lies at byte 131 of host.bin.
    EXPECT_EQ(ReadAll("host.bin"), host + Header(1) + Entry("a", 4, 31) + "AAAA");

    const SflRun list = Sfl({"list", "host.bin", "--start-offset=100"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "host.bin: 1 member\na                     4         31\n");
    std::filesystem::create_directory("out");
    EXPECT_EQ(Sfl({"extract", "host.bin", "a", "-C", "out", "--start-offset=100"}).status, 0);
    EXPECT_EQ(ReadAll("out/a"), "AAAA");

    // Without the offset sfl reads the host's first bytes as a header and gives up. It does not
    // search the file for a library.
    const SflRun wrongOffset = Sfl({"list", "host.bin"});
    EXPECT_EQ(wrongOffset.status, 1);
    EXPECT_EQ(wrongOffset.err, "sfl: 'host.bin' is not a file library: bad magic at offset 0\n");

    // A start inside the file would leave the members out of the walk.
    const SflRun inside = Sfl({"create", "--start-offset=50", "host.bin"});
    EXPECT_EQ(inside.status, 1);
    EXPECT_EQ(inside.err, "sfl: 'host.bin' is 135 bytes long, past the start offset 50: members "
                          "would not follow the header; give --force to cut it at 50\n");
    EXPECT_EQ(ReadAll("host.bin").size(), 135u);
    EXPECT_EQ(Sfl({"create", "--start-offset=50", "--force", "host.bin", "a"}).status, 0);
    // With --force the file is cut at 50 first, which drops the other half of the host and the
    // earlier library with it.
    EXPECT_EQ(ReadAll("host.bin"), host.substr(0, 50) + Header(1) + Entry("a", 4, 31) + "AAAA");

    // A start offset above zero needs a file that is already there, so a missing one is an error
    // here, whereas a plain create makes the file.
    const SflRun noHost = Sfl({"create", "--start-offset=10", "none.bin"});
    EXPECT_EQ(noHost.status, 1);
    EXPECT_EQ(noHost.err, "sfl: cannot open 'none.bin': No such file or directory\n");
    EXPECT_FALSE(Exists("none.bin"));
}

TEST_F(SflTool, ExtractionNeverLeavesItsFolder) {
    std::filesystem::create_directories("target");
    std::filesystem::create_directories("outside");
    // A link's target is resolved from the folder that holds the link, so "../outside" names the
    // sibling of "target". Writing to target/link/x would land in outside/x.
    std::filesystem::create_directory_symlink("../outside", "target/link");
    WriteAll("outside/victim", "keep");
    std::filesystem::create_symlink("../outside/victim", "target/final");
    // Two kinds of danger are mixed: names that are bad in themselves, such as "../evil", and
    // harmless names that meet a link on disk, "link/x" and "final". "inner/ok" and "./plain" are
    // the two that must get through.
    const std::vector<std::string> names = {"../evil", "/abs",   "in/../../x", "inner/ok",
                                            "./plain", "link/x", "dir/",       "",
                                            "final",   ".",      "sub/."};
    std::string bytes = Header(uint16_t(names.size()));
    for (const std::string& name : names) {
        // An entry's offset points at the data right behind it, 21 bytes after the entry starts.
        // For the first member that is 10 + 21 = 31. The layout is therefore valid, and only the
        // names can cause a refusal.
        const uint32_t at = uint32_t(bytes.size());
        bytes += Entry(name, 2, at + 21) + "ZZ";
    }
    WriteAll("lib.dat", bytes);

    const SflRun all = Sfl({"extract-all", "lib.dat", "-C", "target"});
    // One refusal is enough for status 1, but it does not stop the run: "inner/ok" comes after
    // three refused members and is still written.
    EXPECT_EQ(all.status, 1);
    // Messages follow the order of the members and count from 1. "refusing" is used when the name
    // itself is at fault, "cannot extract" when something in the target folder is in the way.
    EXPECT_EQ(all.err, "sfl: refusing member 1 '../evil': the name leads out of the folder "
                       "with \"..\"\n"
                       "sfl: refusing member 2 '/abs': the name is an absolute path\n"
                       "sfl: refusing member 3 'in/../../x': the name leads out of the folder "
                       "with \"..\"\n"
                       "sfl: cannot extract 'link/x': 'link' is a symbolic link\n"
                       "sfl: refusing member 7 'dir/': the name is a folder, not a file\n"
                       "sfl: refusing member 8 '': the name is empty\n"
                       "sfl: 'target/final' exists; give --force to overwrite it\n"
                       "sfl: refusing member 10 '.': the name is a folder, not a file\n"
                       "sfl: refusing member 11 'sub/.': the name is a folder, not a file\n");
    // "sub/." has to be refused before its parent folder is made, or an empty "sub" would be left
    // behind.
    EXPECT_FALSE(Exists("target/sub"));
    EXPECT_EQ(ReadAll("target/inner/ok"), "ZZ");
    EXPECT_EQ(ReadAll("target/plain"), "ZZ");

    // --force replaces the link itself, never the file it points to.
    const SflRun forced = Sfl({"extract", "lib.dat", "final", "-C", "target", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadAll("target/final"), "ZZ");
    EXPECT_FALSE(std::filesystem::is_symlink("target/final"));
    EXPECT_EQ(ReadAll("outside/victim"), "keep");
    // Counts the entries in "outside". A single one, the victim, means that nothing was created
    // through target/link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("outside"),
                            std::filesystem::directory_iterator()),
              1);
    // These are the places the two names would reach from "target" if ".." were followed:
    // "../evil" and "in/../../x" both end up in the scratch folder.
    EXPECT_FALSE(Exists("evil"));
    EXPECT_FALSE(Exists("x"));

    // When the user gives the names, the messages leave out the member number, but the same rules
    // apply as for extract-all.
    const SflRun named = Sfl({"extract", "lib.dat", "../evil", "sub/.", "-C", "target"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "sfl: refusing '../evil': the name leads out of the folder with \"..\"\n"
                         "sfl: refusing 'sub/.': the name is a folder, not a file\n");
}

TEST_F(SflTool, ExtractReportsMissingAndCutMembers) {
    // The second entry promises 100 bytes while the file holds 4 more. Its offset is right, 31 + 1
    // + 21 = 53, so the cut is the only thing wrong with it.
    WriteAll("lib.dat", Header(2) + Entry("a", 1, 31) + "A" + Entry("cut", 100, 53) + "only");
    std::filesystem::create_directory("out");
    const SflRun run =
        Sfl({"extract", "lib.dat", "nope", "waytoolongname", "cut", "a", "-C", "out"});
    EXPECT_EQ(run.status, 1);
    // Names that are not found are reported first. The 14-character name gets an extra hint,
    // because no member could ever carry it.
    EXPECT_EQ(run.err, "sfl: 'nope' is not a member of 'lib.dat'\n"
                       "sfl: 'waytoolongname' is not a member of 'lib.dat' (member names hold at "
                       "most 12 characters)\n"
                       "sfl: 'cut' is cut short by the end of 'lib.dat': wrote 4 of 100 bytes\n");
    // What there is of a cut member is kept, so its data can be rescued. "a" is asked for after it
    // and is still extracted, so a cut member does not end the run.
    EXPECT_EQ(ReadAll("out/cut"), "only");
    EXPECT_EQ(ReadAll("out/a"), "A");

    const SflRun missing = Sfl({"extract", "none.dat", "a"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sfl: cannot open 'none.dat': No such file or directory\n");
    const SflRun noFolder = Sfl({"extract-all", "lib.dat", "-C", "nowhere"});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.err, "sfl: cannot enter 'nowhere': No such file or directory\n");
}

// ---------------------------------------------------------------------------
// check, and add on a damaged library

struct Damage {
    // A short description with spaces. CaseName turns it into the test's name, since gtest does
    // not accept spaces there.
    const char* what;
    // The complete library file. Where a literal contains NUL bytes, the std::string is built with
    // an explicit length, as it would otherwise end at the first NUL.
    std::string bytes;
    std::string finding;     // the line check prints, after "lib.dat: "
    // Stays false unless a case sets it. Only stray bytes behind an otherwise sound library can be
    // cut off without losing a member.
    bool repairable = false; // repair mends it by cutting the tail
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << testlib::CaseName(damage.what);
}

class Checks : public SflTool, public ::testing::WithParamInterface<Damage> {};

// Takes one damaged library through check, add, replace and repair, in that order. The commands
// that refuse must leave the bytes alone, so that the next one meets the same damage.
TEST_P(Checks, FindEveryInconsistency) {
    const Damage& damage = GetParam();
    WriteAll("lib.dat", damage.bytes);
    const SflRun check = Sfl({"check", "lib.dat"});
    EXPECT_EQ(check.status, 1) << damage.what;
    // Searched for instead of compared, because check may print further lines about the same file.
    EXPECT_NE(check.out.find("lib.dat: " + damage.finding + "\n"), std::string::npos)
        << damage.what << "\n"
        << check.out;
    EXPECT_NE(check.out.find(" problem"), std::string::npos) << damage.what;

    // The source has to exist. Otherwise add and replace could fail for want of it, and the test
    // would not show that the damage stopped them.
    WriteAll("a", "A");
    for (const char* command : {"add", "replace"}) {
        const SflRun write = Sfl({command, "lib.dat", "a"});
        EXPECT_EQ(write.status, 1) << damage.what;
        // Comparing the two booleans checks both directions: the hint must be there when repair
        // can help and must be missing when it cannot.
        EXPECT_EQ(write.err.find("(run 'sfl repair' to cut them off)") != std::string::npos,
                  damage.repairable)
            << damage.what << ": " << write.err;
        EXPECT_EQ(ReadAll("lib.dat"), damage.bytes) << damage.what;
    }

    const SflRun repair = Sfl({"repair", "lib.dat"});
    if (damage.repairable) {
        EXPECT_EQ(repair.status, 0) << damage.what << repair.err;
        // A repair counts as done when check then finds nothing, not just when repair itself says
        // so.
        EXPECT_EQ(Sfl({"check", "lib.dat"}).status, 0) << damage.what;
    } else {
        EXPECT_EQ(repair.status, 1) << damage.what;
        EXPECT_EQ(ReadAll("lib.dat"), damage.bytes) << damage.what;
    }
}

// In the overlap case the stored offset 27 plus 4 bytes leads the walk to 31, inside the data that
// ends at 35. In the padding case offset 35 plus 2 leads to 37, where the next entry really
// starts, so the library can be walked and still breaks the rule that data follows its entry
// directly.
INSTANTIATE_TEST_SUITE_P(
    Libraries, Checks,
    ::testing::Values(
        Damage{"short header", "trvSF", "the file is too short for a library header (10 bytes)"},
        Damage{"bad magic", std::string("trvSFLB\x1A\0\0", 10),
               "bad magic 'trvSFLB\\x1A', expected 'trvSFLb\\x1A' (is the start offset right?)"},
        Damage{"count beyond the file", Header(3) + Entry("a", 1, 31) + "A",
               "the header counts 3 members but the file ends after 1"},
        Damage{"member past the end", Header(1) + Entry("a", 9, 31) + "AB",
               "member 1 'a': 9 bytes long but the file ends after 2"},
        Damage{"overlapping members", Header(2) + Entry("a", 4, 27) + "AAAA" + Entry("b", 0, 56),
               "member 1 'a': data offset 27, expected 31: the next member overlaps this one"},
        Damage{"name without its NUL", Header(1) + Entry("thirteenchars", 1, 31) + "A",
               "member 1 'thirteenchars': the name has no NUL in its 13 bytes"},
        Damage{"padding after the NUL",
               Header(1) + std::string("ab\0c\0\0\0\0\0\0\0\0\0", 13) + testlib::Little32(1) +
                   testlib::Little32(31) + "A",
               "member 1 'ab': bytes after the name's NUL are not NUL"},
        Damage{"offset past padding",
               Header(2) + Entry("a", 2, 35) + "AA" + "PPPP" + Entry("b", 1, 58) + "B",
               "member 1 'a': data offset 35, expected 31: the walk skips 4 bytes"},
        Damage{"bytes after the last member", Header(1) + Entry("a", 1, 31) + "A" + "junk",
               "4 bytes after the last member: a member added now would not be found", true}),
    [](const ::testing::TestParamInfo<Damage>& info) {
        return testlib::CaseName(info.param.what);
    });

TEST_F(SflTool, CheckPassesAGoodLibraryAndNotesDuplicates) {
    // The second entry starts right after the single data byte, so its offset is 31 + 1 + 21 = 53.
    // A size of 0 there is fine.
    WriteAll("lib.dat", Header(2) + Entry("a", 1, 31) + "A" + Entry("a", 0, 53));
    const SflRun check = Sfl({"check", "lib.dat"});
    EXPECT_EQ(check.status, 0);
    // Duplicate names earn a note but are not counted as a problem, so the status stays 0. This
    // agrees with add, which accepts them.
    EXPECT_EQ(check.out, "lib.dat: note: member 2 'a' has the name of member 1, which lookups "
                         "find first\n"
                         "lib.dat: 2 members, no problems\n");
    const SflRun missing = Sfl({"check", "none.dat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sfl: cannot open 'none.dat': No such file or directory\n");
}

// ---------------------------------------------------------------------------
// repair, and failed writes that leave nothing half done

TEST_F(SflTool, RepairCutsTheTailOfAnInterruptedAdd) {
    // What an add that was killed while copying leaves: the entry and part
    // of the data of a member the header does not count.
    const std::string good = Header(1) + Entry("a", 4, 31) + "AAAA";
    // The good part ends at 35, so the torn entry gives 35 + 21 = 56 as its offset. The tail is
    // that entry plus the copied data, 21 + 300 = 321 bytes.
    const std::string torn = good + Entry("big", 1000, 56) + Pattern(300, 7);
    WriteAll("lib.dat", torn);
    WriteAll("b", "BB");
    // Adding after the tail would raise the count to 2, and a reader would then take the torn
    // "big" for the second member. The add therefore stops before it writes anything.
    const SflRun add = Sfl({"add", "lib.dat", "b"});
    EXPECT_EQ(add.status, 1);
    EXPECT_EQ(add.err, "sfl: 'lib.dat' is damaged: 321 bytes after the last member: a member "
                       "added now would not be found; nothing added (run 'sfl repair' to cut "
                       "them off)\n");

    const SflRun dry = Sfl({"repair", "--dry-run", "lib.dat"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, "lib.dat: would cut 321 bytes after member 1 'a', where the file then "
                       "ends at 35\n");
    // The dry run names the cut in the conditional and must not touch the file.
    EXPECT_EQ(ReadAll("lib.dat"), torn);

    const SflRun repair = Sfl({"repair", "lib.dat"});
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(repair.out, "lib.dat: cutting 321 bytes after member 1 'a', where the file then "
                          "ends at 35\n"
                          "lib.dat: 1 member, repaired\n");
    EXPECT_EQ(ReadAll("lib.dat"), good);
    // Repairing a sound library succeeds and says there was nothing to do, so repair can be run
    // twice.
    const SflRun again = Sfl({"repair", "lib.dat"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "lib.dat: 1 member, nothing to repair\n");
    ASSERT_EQ(Sfl({"add", "lib.dat", "b"}).status, 0);
    // substr(10) drops the old header, because its count has to change from 1 to 2. The new member
    // then takes the place of the tail, at 35 + 21 = 56.
    EXPECT_EQ(ReadAll("lib.dat"), Header(2) + good.substr(10) + Entry("b", 2, 56) + "BB");

    // An empty library appended to another file: the tail follows the header.
    WriteAll("host.bin", "HOST" + Header(0) + "xyz");
    const SflRun host = Sfl({"repair", "host.bin", "--start-offset=4"});
    // The end given in the message is a position in the whole file: 4 bytes of host plus 10 of
    // header make 14.
    EXPECT_EQ(host.out, "host.bin: cutting 3 bytes after the header, where the file then ends at "
                        "14\nhost.bin: 0 members, repaired\n");
    // The bytes before the start offset are not part of the library and survive the cut.
    EXPECT_EQ(ReadAll("host.bin"), "HOST" + Header(0));
}

TEST_F(SflTool, RepairCutsNothingWhenTheTailIsNotTheOnlyDamage) {
    // A torn tail after a member whose name has a stray byte after its NUL:
    // cutting the tail would not mend the library, so repair leaves it, and
    // add and replace point to check, not to repair.
    const std::string damaged = Header(1) + Entry(std::string("a\0x", 3), 4, 31) + "AAAA" +
                                Entry("big", 1000, 56) + Pattern(300, 7);
    WriteAll("lib.dat", damaged);
    WriteAll("a", "AA");
    // Repair acts when cutting makes the library sound, and otherwise does nothing at all. It
    // names the damage that it cannot mend instead of the tail.
    const SflRun repair = Sfl({"repair", "lib.dat"});
    EXPECT_EQ(repair.status, 1);
    EXPECT_EQ(repair.out, "");
    EXPECT_EQ(repair.err, "sfl: cannot repair 'lib.dat': member 1 'a': bytes after the name's NUL "
                          "are not NUL (only bytes after the last member can be cut off; see "
                          "'sfl check')\n");
    EXPECT_EQ(ReadAll("lib.dat"), damaged);
    for (const char* command : {"add", "replace"}) {
        const SflRun run = Sfl({command, "lib.dat", "a"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.err.find("'lib.dat' is damaged: member 1 'a': bytes after the name's NUL "
                               "are not NUL"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("(see 'sfl check')"), std::string::npos) << run.err;
        // The advice to run repair must not appear, since following it would lead to another
        // refusal.
        EXPECT_EQ(run.err.find("sfl repair"), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll("lib.dat"), damaged) << command;
    }
}

TEST_F(SflTool, FailedCreateLeavesNoFileAndFailedAddSaysWhatWentIn) {
    WriteAll("a", "AAAA");
    WriteAll("b", "BB");
    WriteAll("big", Pattern(6000, 3));
    WriteAll("c", "C");
    {
        // With a limit of 4096 bytes "a" still fits and the 6000 bytes of "big" do not, so the
        // write fails partway through the second member. Spawn resets SIGXFSZ to its default in
        // the child, so sfl has to deal with the signal itself to be able to report "File too
        // large".
        testlib::FileSizeCap cap(4096);
        const SflRun create = Sfl({"create", "lib.dat", "a", "big", "c"});
        EXPECT_EQ(create.status, 1);
        EXPECT_EQ(create.err, "sfl: cannot add 'big' to 'lib.dat': File too large\n"
                              "sfl: 'lib.dat' was not created\n");
    }
    // Although "a" had already gone in, a failed create takes the whole file away. The exact
    // listing would also show a temporary file left behind.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"a", "b", "big", "c"}));

    // A create without members gives a library of just the header, which later adds can fill.
    ASSERT_EQ(Sfl({"create", "lib.dat"}).status, 0);
    EXPECT_EQ(ReadAll("lib.dat"), Header(0));
    {
        testlib::FileSizeCap cap(4096);
        const SflRun add = Sfl({"add", "lib.dat", "a", "b", "big", "c"});
        EXPECT_EQ(add.status, 1);
        // Unlike create, add keeps the members that were complete before the failure and lists
        // both groups. "c" would have fitted, but nothing after the first failure is tried.
        EXPECT_EQ(add.err, "sfl: cannot add 'big' to 'lib.dat': File too large\n"
                           "sfl: added to 'lib.dat': 'a', 'b'; not added: 'big', 'c'\n");
    }
    // Neither the entry nor the partial data of "big" may remain, as they would be a tail that
    // blocks the next add.
    EXPECT_EQ(ReadAll("lib.dat"),
              Header(2) + Entry("a", 4, 31) + "AAAA" + Entry("b", 2, 56) + "BB");
    EXPECT_EQ(Sfl({"check", "lib.dat"}).status, 0);

    // A library appended to another file goes again, the file stays.
    WriteAll("host.bin", "HOST");
    {
        testlib::FileSizeCap cap(4096);
        // The file existed before, so it cannot simply be removed as in the first case. It is cut
        // back to the start offset instead.
        const SflRun appended = Sfl({"create", "--start-offset=4", "host.bin", "a", "big"});
        EXPECT_EQ(appended.status, 1);
        EXPECT_EQ(appended.err, "sfl: cannot add 'big' to 'host.bin': File too large\n"
                                "sfl: no library was made; 'host.bin' is back to its first 4 "
                                "bytes\n");
    }
    EXPECT_EQ(ReadAll("host.bin"), "HOST");
}

TEST_F(SflTool, AFileSizeLimitLeavesNoPartialMember) {
    WriteAll("big", Pattern(6000, 4));
    WriteAll("a", "AAAA");
    ASSERT_EQ(Sfl({"create", "lib.dat", "a", "big"}).status, 0);
    std::filesystem::create_directory("out");
    // Set only after the library is built, because the library itself has 10 + 21 + 4 + 21 + 6000
    // = 6056 bytes. Reading it is not affected by the limit.
    testlib::FileSizeCap cap(4096);
    const SflRun run = Sfl({"extract-all", "lib.dat", "-C", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sfl: cannot extract 'big' to 'out/big': File too large\n");
    // A member that could not be written in full is removed again, while one that the library
    // holds only in part is kept (see "out/cut" above). The finished "a" stays.
    EXPECT_EQ(FolderNames("out"), (std::vector<std::string>{"a"}));
}

// ---------------------------------------------------------------------------
// Files that are not libraries' kind, and what killed runs leave

TEST_F(SflTool, OnlyRegularFilesAreOpenedAndNothingWaits) {
    WriteAll("f", "F");
    // Opening a named pipe normally blocks until another process opens the other end. Nobody does
    // here, so a plain open in sfl would hang.
    ASSERT_EQ(mkfifo("pipe.dat", 0644), 0);
    std::filesystem::create_symlink("pipe.dat", "link.dat");
    const std::vector<std::vector<std::string>> commands = {{"list"},
                                                            {"check"},
                                                            {"extract-all"},
                                                            {"extract", "f"},
                                                            {"add", "f"},
                                                            {"repair"},
                                                            {"remove", "f"},
                                                            {"replace", "f"},
                                                            {"create", "f"},
                                                            {"--force", "create", "f"},
                                                            {"--start-offset=4", "create"}};
    // The second name reaches the pipe through a link. The kind of file at the end of the link is
    // what counts, but the message names the file as the user gave it.
    for (const std::string library : {"pipe.dat", "link.dat"}) {
        for (std::vector<std::string> args : commands) {
            // The library goes right behind the command, which is the first argument without a
            // leading dash. {"--force", "create", "f"} becomes --force create pipe.dat f.
            const auto command = std::find_if(args.begin(), args.end(),
                                              [](const std::string& a) { return a[0] != '-'; });
            args.insert(command + 1, library);
            bool hung = false;
            // A run that waits on the pipe is killed after about 10 seconds, and "hung" is set, so
            // it fails this test instead of stopping the whole suite.
            const SflRun run = testsfl::FinishWithin(testsfl::Spawn(args), 10, &hung);
            EXPECT_FALSE(hung) << args[0] << " " << args[1] << " waited on the pipe";
            EXPECT_EQ(run.status, 1) << args[0] << " " << args[1];
            EXPECT_EQ(run.err,
                      "sfl: cannot use '" + library + "': it is a named pipe, not a regular file\n")
                << args[0] << " " << args[1];
        }
    }
    struct stat info;
    // lstat looks at the name itself and does not follow links. The pipe must still be there after
    // the create --force runs.
    ASSERT_EQ(lstat("pipe.dat", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // A device of the library's name is never replaced, not even with --force.
    if (mknod("null.dat", S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const SflRun forced = Sfl({"create", "--force", "null.dat", "f"});
        EXPECT_EQ(forced.status, 1);
        EXPECT_EQ(forced.err, "sfl: cannot use 'null.dat': it is a character device, not a "
                              "regular file\n");
        ASSERT_EQ(lstat("null.dat", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    EXPECT_EQ(FolderNames().size(), geteuid() == 0 ? 4u : 3u);
}

TEST_F(SflTool, CheckAndRepairFindWhatKilledRunsLeft) {
    WriteAll("a", "AAAA");
    ASSERT_EQ(Sfl({"create", "lib.dat", "a"}).status, 0);
    const std::string library = ReadAll("lib.dat");
    // sfl's leftovers are hidden files beside the library, named ".<library>.sfl-" plus six
    // characters. The ones below that must survive each differ from a real leftover in one
    // respect, so each tests a single reason for keeping a file.
    WriteAll(".lib.dat.sfl-Ab12Cd", Pattern(1000, 2)); // a killed rewrite's
    WriteAll(".lib.dat.sfl-Zz9yX8", "");               // a killed creation's
    WriteAll(".lib.dat.sfl-Busy01", "still being written");
    const testlib::UniqueFd busy(open(".lib.dat.sfl-Busy01", O_RDONLY));
    // The lock belongs to this open of the file, and it lasts as long as "busy" does. sfl opens
    // the file anew, so its own attempt to lock it conflicts with this one and the file counts as
    // in use.
    ASSERT_EQ(flock(busy.Get(), LOCK_EX), 0); // a live run holds its file
    WriteAll(".lib.dat.sfl-short", "");       // not of sfl's naming
    WriteAll(".other.dat.sfl-Ab12Cd", "");    // another library's
    WriteAll("victim", "V");
    std::filesystem::create_symlink("victim", ".lib.dat.sfl-Link01");
    std::filesystem::create_directory(".lib.dat.sfl-Dir001");
    // In the order FolderNames returns, by byte value: dots before letters, capitals before small
    // ones. The comparison further down depends on it.
    const std::vector<std::string> kept = {".lib.dat.sfl-Busy01",
                                           ".lib.dat.sfl-Dir001",
                                           ".lib.dat.sfl-Link01",
                                           ".lib.dat.sfl-short",
                                           ".other.dat.sfl-Ab12Cd",
                                           "a",
                                           "lib.dat",
                                           "victim"};

    const SflRun check = Sfl({"check", "lib.dat"});
    // Leftovers do not harm the library, so check mentions them and still exits with 0.
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "lib.dat: note: '.lib.dat.sfl-Ab12Cd' (1000 bytes) was left by an "
                         "interrupted run; 'sfl repair' removes it\n"
                         "lib.dat: note: '.lib.dat.sfl-Zz9yX8' (0 bytes) was left by an "
                         "interrupted run; 'sfl repair' removes it\n"
                         "lib.dat: 1 member, no problems\n");
    const SflRun dry = Sfl({"repair", "--dry-run", "lib.dat"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, "lib.dat: would remove '.lib.dat.sfl-Ab12Cd' (1000 bytes), left by an "
                       "interrupted run\n"
                       "lib.dat: would remove '.lib.dat.sfl-Zz9yX8' (0 bytes), left by an "
                       "interrupted run\n"
                       "lib.dat: 1 member, nothing else to repair\n");
    // The two leftovers are still there after check and the dry run, on top of the files that are
    // to be kept.
    EXPECT_EQ(FolderNames().size(), kept.size() + 2);
    const SflRun repair = Sfl({"repair", "lib.dat"});
    EXPECT_EQ(repair.status, 0);
    EXPECT_EQ(repair.out, "lib.dat: removed '.lib.dat.sfl-Ab12Cd' (1000 bytes), left by an "
                          "interrupted run\n"
                          "lib.dat: removed '.lib.dat.sfl-Zz9yX8' (0 bytes), left by an "
                          "interrupted run\n"
                          "lib.dat: 1 member, nothing else to repair\n");
    EXPECT_EQ(FolderNames(), kept);
    EXPECT_EQ(ReadAll("lib.dat"), library);
    // Removing through the link or removing the link itself would both be wrong. The first shows
    // here, the second in the listing above.
    EXPECT_EQ(ReadAll("victim"), "V");
    EXPECT_EQ(Sfl({"check", "lib.dat"}).out, "lib.dat: 1 member, no problems\n");

    // Beside the library's real file, wherever it is named from.
    std::filesystem::create_directory("sub");
    std::filesystem::rename("lib.dat", "sub/lib.dat");
    std::filesystem::create_symlink("sub/lib.dat", "link.dat");
    WriteAll("sub/.lib.dat.sfl-Ab12Cd", "x");
    // The message gives the folder with its links resolved, so the expected text needs the
    // canonical path. The scratch folder may itself be reached through a link.
    const std::string real = std::filesystem::canonical("sub").string();
    // The leftover lies next to sub/lib.dat, not next to link.dat, and is named after the real
    // file. Repair has to follow the link before it looks.
    EXPECT_EQ(Sfl({"repair", "link.dat"}).out,
              "link.dat: removed '" + real +
                  "/.lib.dat.sfl-Ab12Cd' (1 byte), left by an interrupted run\n"
                  "link.dat: 1 member, nothing else to repair\n");
    EXPECT_EQ(FolderNames("sub"), (std::vector<std::string>{"lib.dat"}));
}

// ---------------------------------------------------------------------------
// remove and replace

struct Rewrite {
    // Turned into the test's name by CaseName, as in Damage.
    const char* what;
    // Begins with the command. The test inserts the library after it, so the cases leave the
    // library out.
    std::vector<std::string> args; // after the command's library
    // The exact bytes, with every offset worked out anew for the members that moved.
    std::string after;             // the library's bytes afterwards
};

void PrintTo(const Rewrite& rewrite, std::ostream* out) {
    *out << testlib::CaseName(rewrite.what);
}

class Rewrites : public SflTool, public ::testing::WithParamInterface<Rewrite> {};

// The library the cases start from: a, b, a again, c.
const std::string RewriteStart = Header(4) + Entry("a", 2, 31) + "A1" + Entry("b", 3, 54) + "BBB" +
                                 Entry("a", 2, 78) + "A2" + Entry("c", 1, 101) + "C";

TEST_P(Rewrites, KeepTheOrderAndTheLayout) {
    WriteAll("lib.dat", RewriteStart);
    // The new contents for the replace cases: 13 bytes for "b" and none for "a". They are there in
    // the remove cases too, so a single folder listing fits them all.
    WriteAll("b", "new b, longer");
    WriteAll("a", "");
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin() + 1, "lib.dat");
    const SflRun run = Sfl(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Comparing bytes covers order, count and offsets at once. When "b" leaves the middle, the
    // second "a" moves from 78 to 31 + 2 + 21 = 54 and "c" from 101 to 54 + 2 + 21 = 77.
    EXPECT_EQ(ReadAll("lib.dat"), GetParam().after);
    EXPECT_EQ(Sfl({"check", "lib.dat"}).status, 0);
    // Nothing but the sources and the library may remain, so the file the rewrite worked in has to
    // be gone.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"a", "b", "lib.dat"}));
}

// Remove drops every member of a name, and giving the name twice is no error. Replace changes just
// the first one, the one lookups find. With 13 bytes in "b" the second "a" moves to 54 + 13 + 21 =
// 88, and an empty "a" still keeps its entry, so "b" then has its data at 31 + 0 + 21 = 52.
INSTANTIATE_TEST_SUITE_P(
    Members, Rewrites,
    ::testing::Values(Rewrite{"remove the middle",
                              {"remove", "b"},
                              Header(3) + Entry("a", 2, 31) + "A1" + Entry("a", 2, 54) + "A2" +
                                  Entry("c", 1, 77) + "C"},
                      Rewrite{"remove every member of a name",
                              {"remove", "a", "a"},
                              Header(2) + Entry("b", 3, 31) + "BBB" + Entry("c", 1, 55) + "C"},
                      Rewrite{"remove all", {"remove", "c", "b", "a"}, Header(0)},
                      Rewrite{"replace with a longer one",
                              {"replace", "b"},
                              Header(4) + Entry("a", 2, 31) + "A1" + Entry("b", 13, 54) +
                                  "new b, longer" + Entry("a", 2, 88) + "A2" + Entry("c", 1, 111) +
                                  "C"},
                      Rewrite{"replace the first of a name with nothing",
                              {"replace", "a"},
                              Header(4) + Entry("a", 0, 31) + Entry("b", 3, 52) + "BBB" +
                                  Entry("a", 2, 76) + "A2" + Entry("c", 1, 99) + "C"}),
    [](const ::testing::TestParamInfo<Rewrite>& info) {
        return testlib::CaseName(info.param.what);
    });

TEST_F(SflTool, RewritesKeepTheFileAroundTheLibrary) {
    // An appended library keeps the file before it; a link keeps pointing at
    // the rewritten library, which keeps its permissions.
    WriteAll("host.bin", "HOST" + Header(2) + Entry("a", 1, 31) + "A" + Entry("b", 1, 53) + "B");
    std::filesystem::create_symlink("host.bin", "link.bin");
    // A mode that a newly made file would hardly get by itself. The rewrite has to carry it over
    // to the new library.
    chmod("host.bin", 0640);
    const SflRun run = Sfl({"remove", "link.bin", "a", "--start-offset", "4"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink("link.bin"));
    // "b" moves up to offset 31, counted from the library's header at byte 4. The four host bytes
    // before it are copied unchanged.
    EXPECT_EQ(ReadAll("host.bin"), "HOST" + Header(1) + Entry("b", 1, 31) + "B");
    struct stat info;
    ASSERT_EQ(stat("host.bin", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(SflTool, FailedRewritesLeaveTheOldLibrary) {
    WriteAll("big", Pattern(6000, 5));
    WriteAll("a", "AAAA");
    ASSERT_EQ(Sfl({"create", "lib.dat", "a", "big"}).status, 0);
    const std::string before = ReadAll("lib.dat");
    const std::vector<std::string> files = {"a", "big", "lib.dat"};

    // "a" could be replaced, but one unknown name is enough to refuse the whole command. The same
    // holds for remove below.
    const SflRun missing = Sfl({"replace", "lib.dat", "a", "gone"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sfl: 'lib.dat' has no member 'gone' for 'gone' to replace (add it "
                           "with 'sfl add')\nsfl: nothing replaced\n");
    const SflRun unknown = Sfl({"remove", "lib.dat", "a", "nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "sfl: 'nope' is not a member of 'lib.dat'\nsfl: nothing removed\n");
    // Here the member exists and its new contents do not, which is a different failure from the
    // unknown member above.
    std::filesystem::remove("a");
    const SflRun vanished = Sfl({"replace", "lib.dat", "a"});
    EXPECT_EQ(vanished.status, 1);
    EXPECT_EQ(vanished.err, "sfl: cannot open 'a': No such file or directory\n"
                            "sfl: nothing replaced\n");
    // Put back so that the folder matches "files" again at the end.
    WriteAll("a", "AAAA");
    EXPECT_EQ(ReadAll("lib.dat"), before);

    // The disk fills up in the middle of the new library.
    {
        testlib::FileSizeCap cap(4096);
        // Removing "a" makes the library smaller, but what remains is still 10 + 21 + 6000 = 6031
        // bytes and has to be written out in full, which the limit of 4096 prevents.
        const SflRun full = Sfl({"remove", "lib.dat", "a"});
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "sfl: cannot remove from 'lib.dat': cannot write the new library: File "
                            "too large; "
                            "'lib.dat' is unchanged\n");
    }
    // The old library is intact because the new one is written to a separate file. The listing
    // below shows that this file is gone as well.
    EXPECT_EQ(ReadAll("lib.dat"), before);
    EXPECT_EQ(FolderNames(), files);
}

TEST_F(SflTool, RewriteInAReadOnlyFolderLeavesTheOldLibrary) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    WriteAll("a", "AAAA");
    ASSERT_EQ(Sfl({"create", "lib.dat", "a"}).status, 0);
    const std::string before = ReadAll("lib.dat");
    const std::vector<std::string> files = {"a", "lib.dat"};
    chmod(".", 0555);
    const SflRun locked = Sfl({"replace", "lib.dat", "a"});
    chmod(".", 0755);
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "sfl: cannot replace in 'lib.dat': cannot make a new file beside "
                          "'lib.dat': Permission denied; 'lib.dat' is unchanged\n");
    EXPECT_EQ(ReadAll("lib.dat"), before);
    EXPECT_EQ(FolderNames(), files);
}

} // namespace
