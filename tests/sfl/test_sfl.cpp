// The sfl program, run as a user runs it: exit codes and messages, listings,
// byte-for-byte round trips, libraries appended to other files, extraction
// that stays inside its folder, and check's findings on damaged libraries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/library/library_fixture.h"

extern char** environ;

namespace {

using testlib::Entry;
using testlib::Exists;
using testlib::Header;
using testlib::Pattern;
using testlib::ReadAll;
using testlib::WriteAll;

struct SflRun {
    int status;
    std::string out;
    std::string err;
};

// Runs sfl with `args` in the current directory.
SflRun Sfl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = SFL_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, ".sfl.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, ".sfl.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    SflRun run{-1, {}, {}};
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAll(".sfl.out");
    run.err = ReadAll(".sfl.err");
    std::filesystem::remove(".sfl.out");
    std::filesystem::remove(".sfl.err");
    return run;
}

class SflTool : public testlib::ScratchDir {};

// ---------------------------------------------------------------------------
// The command line

struct UsageCase {
    std::vector<std::string> args;
    const char* message;
};

class Usage : public SflTool, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, ErrorsExitWithTwoAndOneLine) {
    const SflRun run = Sfl(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("sfl: ") + GetParam().message + " (see 'sfl --help')\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Usage,
    ::testing::Values(
        UsageCase{{}, "no command given"}, UsageCase{{"pack", "x"}, "unknown command 'pack'"},
        UsageCase{{"list"}, "list needs a library file"},
        UsageCase{{"add", "lib"}, "add needs files to add"},
        UsageCase{{"extract", "lib"}, "extract needs member names"},
        UsageCase{{"list", "lib", "extra"}, "list takes only the library, not 'extra'"},
        UsageCase{{"--frob", "list", "lib"}, "unknown option '--frob'"},
        UsageCase{{"add", "--json", "lib", "a"}, "--json belongs to list"},
        UsageCase{{"list", "lib", "-C", "d"}, "-C belongs to extract and extract-all"},
        UsageCase{{"list", "--force", "lib"}, "--force belongs to create, extract and extract-all"},
        UsageCase{{"list", "lib", "--start-offset"}, "--start-offset needs a value"},
        UsageCase{{"list", "lib", "--start-offset=4294967296"},
                  "--start-offset: '4294967296' is not a whole number from 0 to 4294967295"},
        UsageCase{{"list", "lib", "--start-offset", "-1"},
                  "--start-offset: '-1' is not a whole number from 0 to 4294967295"}));

TEST_F(SflTool, HelpAndVersionGoToStandardOutput) {
    const SflRun help = Sfl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: sfl ", 0), 0u);
    EXPECT_NE(help.out.find("extract-all LIB"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const SflRun version = Sfl({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("sfl (Sandglass) ", 0), 0u);
}

// ---------------------------------------------------------------------------
// Building, listing, extracting

TEST_F(SflTool, CreateListAndExtractAllRoundTrip) {
    std::filesystem::create_directories("art/pictures");
    WriteAll("p1title", Pattern(3000, 1));
    WriteAll("art/pictures/ball.raw", Pattern(7, 2));
    WriteAll("zero", "");

    const SflRun create = Sfl({"create", "lib.dat", "p1title", "art/pictures/ball.raw", "zero"});
    EXPECT_EQ(create.status, 0) << create.err;
    EXPECT_EQ(create.err,
              "sfl: note: 'art/pictures/ball.raw' is stored as 'art/pictures' (names hold 12 "
              "characters)\n");
    EXPECT_EQ(ReadAll("lib.dat"), Header(3) + Entry("p1title", 3000, 31) + Pattern(3000, 1) +
                                      Entry("art/pictures", 7, 3052) + Pattern(7, 2) +
                                      Entry("zero", 0, 3080));

    const SflRun list = Sfl({"list", "lib.dat"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "lib.dat: 3 members\n"
                        "p1title            3000         31\n"
                        "art/pictures          7       3052\n"
                        "zero                  0       3080\n");
    const SflRun json = Sfl({"list", "--json", "lib.dat"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, "{\n  \"library\": \"lib.dat\",\n  \"startOffset\": 0,\n"
                        "  \"memberCount\": 3,\n  \"complete\": true,\n  \"members\": [\n"
                        "    {\"name\": \"p1title\", \"size\": 3000, \"offset\": 31},\n"
                        "    {\"name\": \"art/pictures\", \"size\": 7, \"offset\": 3052},\n"
                        "    {\"name\": \"zero\", \"size\": 0, \"offset\": 3080}\n  ]\n}\n");

    std::filesystem::create_directory("out");
    const SflRun all = Sfl({"extract-all", "lib.dat", "-C", "out"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(ReadAll("out/p1title"), Pattern(3000, 1));
    EXPECT_EQ(ReadAll("out/art/pictures"), Pattern(7, 2));
    EXPECT_TRUE(Exists("out/zero"));
    EXPECT_EQ(ReadAll("out/zero"), "");

    // Existing files are kept unless --force.
    WriteAll("out/p1title", "mine");
    const SflRun again = Sfl({"extract", "lib.dat", "p1title", "--directory=out"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "sfl: 'out/p1title' exists; give --force to overwrite it\n");
    EXPECT_EQ(ReadAll("out/p1title"), "mine");
    EXPECT_EQ(Sfl({"extract", "lib.dat", "p1title", "-Cout", "--force"}).status, 0);
    EXPECT_EQ(ReadAll("out/p1title"), Pattern(3000, 1));
}

TEST_F(SflTool, CreateAndAddKeepWhatIsThere) {
    WriteAll("a", "AAAA");
    WriteAll("lib.dat", "precious");
    const SflRun refused = Sfl({"create", "lib.dat", "a"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "sfl: 'lib.dat' exists; give --force to replace it\n");
    EXPECT_EQ(ReadAll("lib.dat"), "precious");

    // A missing source is found before anything is written.
    const SflRun missing = Sfl({"create", "--force", "lib.dat", "a", "gone"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sfl: cannot open 'gone': No such file or directory\n");
    EXPECT_EQ(ReadAll("lib.dat"), "precious");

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
    EXPECT_EQ(ReadAll("lib.dat"), one);

    const SflRun duplicate = Sfl({"add", "lib.dat", "a"});
    EXPECT_EQ(duplicate.status, 0);
    EXPECT_EQ(duplicate.err,
              "sfl: note: 'lib.dat' already has a member 'a'; lookups find the earlier one\n");
    EXPECT_EQ(ReadAll("lib.dat"),
              Header(2) + Entry("a", 4, 31) + "AAAA" + Entry("a", 4, 56) + "AAAA");

    // Names are stored as given, even those that extraction will refuse.
    std::filesystem::create_directory("abcdefghijk");
    WriteAll("abcdefghijk/x", "X");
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
    const SflRun create = Sfl({"create", "--start-offset", "100", "host.bin", "a"});
    EXPECT_EQ(create.status, 0) << create.err;
    EXPECT_EQ(ReadAll("host.bin"), host + Header(1) + Entry("a", 4, 31) + "AAAA");

    const SflRun list = Sfl({"list", "host.bin", "--start-offset=100"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "host.bin: 1 member\na                     4         31\n");
    std::filesystem::create_directory("out");
    EXPECT_EQ(Sfl({"extract", "host.bin", "a", "-C", "out", "--start-offset=100"}).status, 0);
    EXPECT_EQ(ReadAll("out/a"), "AAAA");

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
    EXPECT_EQ(ReadAll("host.bin"), host.substr(0, 50) + Header(1) + Entry("a", 4, 31) + "AAAA");

    const SflRun noHost = Sfl({"create", "--start-offset=10", "none.bin"});
    EXPECT_EQ(noHost.status, 1);
    EXPECT_EQ(noHost.err, "sfl: cannot open 'none.bin': No such file or directory\n");
    EXPECT_FALSE(Exists("none.bin"));
}

TEST_F(SflTool, ExtractionNeverLeavesItsFolder) {
    std::filesystem::create_directories("target");
    std::filesystem::create_directories("outside");
    std::filesystem::create_directory_symlink("../outside", "target/link");
    WriteAll("outside/victim", "keep");
    std::filesystem::create_symlink("../outside/victim", "target/final");
    const std::vector<std::string> names = {"../evil", "/abs", "in/../../x", "inner/ok", "./plain",
                                            "link/x",  "dir/", "",           "final"};
    std::string bytes = Header(uint16_t(names.size()));
    for (const std::string& name : names) {
        const uint32_t at = uint32_t(bytes.size());
        bytes += Entry(name, 2, at + 21) + "ZZ";
    }
    WriteAll("lib.dat", bytes);

    const SflRun all = Sfl({"extract-all", "lib.dat", "-C", "target"});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.err, "sfl: refusing member 1 '../evil': the name leads out of the folder "
                       "with \"..\"\n"
                       "sfl: refusing member 2 '/abs': the name is an absolute path\n"
                       "sfl: refusing member 3 'in/../../x': the name leads out of the folder "
                       "with \"..\"\n"
                       "sfl: cannot extract 'link/x': 'link' is a symbolic link\n"
                       "sfl: refusing member 7 'dir/': the name is a folder, not a file\n"
                       "sfl: refusing member 8 '': the name is empty\n"
                       "sfl: 'target/final' exists; give --force to overwrite it\n");
    EXPECT_EQ(ReadAll("target/inner/ok"), "ZZ");
    EXPECT_EQ(ReadAll("target/plain"), "ZZ");

    // --force replaces the link itself, never the file it points to.
    const SflRun forced = Sfl({"extract", "lib.dat", "final", "-C", "target", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadAll("target/final"), "ZZ");
    EXPECT_FALSE(std::filesystem::is_symlink("target/final"));
    EXPECT_EQ(ReadAll("outside/victim"), "keep");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("outside"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_FALSE(Exists("evil"));
    EXPECT_FALSE(Exists("x"));

    const SflRun named = Sfl({"extract", "lib.dat", "../evil", "-C", "target"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "sfl: refusing '../evil': the name leads out of the folder with \"..\"\n");
}

TEST_F(SflTool, ExtractReportsMissingAndCutMembers) {
    WriteAll("lib.dat", Header(2) + Entry("a", 1, 31) + "A" + Entry("cut", 100, 53) + "only");
    std::filesystem::create_directory("out");
    const SflRun run =
        Sfl({"extract", "lib.dat", "nope", "waytoolongname", "cut", "a", "-C", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sfl: 'nope' is not a member of 'lib.dat'\n"
                       "sfl: 'waytoolongname' is not a member of 'lib.dat' (member names hold at "
                       "most 12 characters)\n"
                       "sfl: 'cut' is cut short by the end of 'lib.dat': wrote 4 of 100 bytes\n");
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
    const char* what;
    std::string bytes;
    std::string finding; // the line check prints, after "lib.dat: "
};

class Checks : public SflTool, public ::testing::WithParamInterface<Damage> {};

TEST_P(Checks, FindEveryInconsistency) {
    const Damage& damage = GetParam();
    WriteAll("lib.dat", damage.bytes);
    const SflRun check = Sfl({"check", "lib.dat"});
    EXPECT_EQ(check.status, 1) << damage.what;
    EXPECT_NE(check.out.find("lib.dat: " + damage.finding + "\n"), std::string::npos)
        << damage.what << "\n"
        << check.out;
    EXPECT_NE(check.out.find(" problem"), std::string::npos) << damage.what;

    WriteAll("a", "A");
    const SflRun add = Sfl({"add", "lib.dat", "a"});
    EXPECT_EQ(add.status, 1) << damage.what;
    EXPECT_EQ(ReadAll("lib.dat"), damage.bytes) << damage.what;
}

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
        Damage{"bytes after the last member", Header(1) + Entry("a", 1, 31) + "A" + "junk",
               "4 bytes after the last member: a member added now would not be found"}));

TEST_F(SflTool, CheckPassesAGoodLibraryAndNotesDuplicates) {
    WriteAll("lib.dat", Header(2) + Entry("a", 1, 31) + "A" + Entry("a", 0, 53));
    const SflRun check = Sfl({"check", "lib.dat"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "lib.dat: note: member 2 'a' has the name of member 1, which lookups "
                         "find first\n"
                         "lib.dat: 2 members, no problems\n");
    const SflRun missing = Sfl({"check", "none.dat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sfl: cannot open 'none.dat': No such file or directory\n");
}

} // namespace
