// The capture on a data file whose pictures cannot be read: the show plays
// them blank to its end, and its stderr names each one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CaptureData, AnEmptyLibraryPlaysBlankAndNamesEveryPictureOnce) {
    // The process id keeps parallel runs in separate folders; an id can be reused, so leftovers
    // are cleared before the folder is filled.
    const fs::path dir =
        fs::path(testing::TempDir()) / ("capture-" + std::to_string(getpid()) + "-empty-data");
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(SANDGLASS_DEMO_DIR) / "sandglas.xm", dir / "sandglas.xm");
    // The explicit length 10 keeps the two trailing zero bytes, where a plain C string would end.
    // The temporary stream closes with this statement, so the file is complete before the capture
    // starts.
    std::ofstream(dir / "sandglas.dat", std::ios::binary) << std::string("trvSFLb\x1A\0\0", 10);
    const std::string command = std::string(SANDGLASS_CAPTURE) + " --data '" + dir.string() +
                                "' 2>'" + (dir / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(dir / "stderr.txt");
    const std::string said{std::istreambuf_iterator<char>(in), {}};
    // An end by signal gives -1, so it can't pass for exit code 0.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << said;
    const std::regex line("sandglass: 'sandglas\\.dat': picture '([a-z0-9]+\\.raw)' missing; "
                          "shown blank");
    std::set<std::string> names;
    std::istringstream lines(said);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch match;
        // The whole line must match, so any other message on stderr fails the test.
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        EXPECT_TRUE(names.insert(match[1]).second) << "named twice: " << text;
    }
    // With an empty stderr the loop checks nothing; only this count would fail.
    EXPECT_EQ(names.size(), 21u) << said;
    fs::remove_all(dir);
}

} // namespace
