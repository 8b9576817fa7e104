// The tools' one option parser: the spellings it takes, the usage errors it
// names, and the help lines it makes from the same table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/options.h"

namespace {

// Where the rows below store their values. The initial values matter: a switch or number that was
// not given must still read false or 0.
struct Settings {
    std::string dir;
    std::string mode;
    bool quiet = false;
    uint32_t count = 0;
};

// Each row gives the long name, the short letter or 0, the name of the value, the help text and
// the function that stores it. An empty value name marks a switch. The parser also answers --help
// and --version, which have no row here. The --mood row exists so that the prefix --mo fits two
// options.
const tools::Option<Settings> Rows[] = {
    {"--directory", 'C', "DIR", "where it goes", tools::StoreText<&Settings::dir>},
    {"--mode", 0, "TEXT", "how it goes\nin two lines", tools::StoreText<&Settings::mode>},
    {"--quiet", 'q', "", "say less", tools::SetSwitch<&Settings::quiet>},
    {"--count", 0, "N", "from 1 to 9",
     [](Settings& s, const tools::OptionValue& v) { return tools::StoreWhole(v, 1, 9, &s.count); }},
    {"--mood", 0, "", "a switch that shares a prefix with --mode",
     [](Settings&, const tools::OptionValue&) { return true; }},
};

// Everything one parse produced, returned by value so that each test can look at the parts it
// needs.
struct Outcome {
    tools::Parsed parsed;
    Settings settings;
    tools::CommandLine line;
    std::string error;
};

Outcome Parse(std::vector<std::string> args) {
    // The program name takes the place of argv[0]. It has to go in before the pointers are taken,
    // since an insertion moves the strings.
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // argv ends with a null pointer, as it does for main; the count passed on does not include it.
    argv.push_back(nullptr);
    Outcome out;
    out.parsed = tools::ParseCommandLine(Rows, int(args.size()), argv.data(), &out.settings,
                                         &out.line, &out.error);
    return out;
}

// Four command lines that must give the same result. They cover a value apart, attached to the
// short letter, after an equals sign, and a long name cut to a prefix that fits one option: --cou
// can only be --count.
TEST(ToolOptions, EverySpellingOfAValueAndOperandsAnywhere) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-C", "out", "a", "--count", "3", "b"},
             {"a", "-Cout", "--count=3", "b"},
             {"a", "--directory=out", "b", "--cou", "3"},
             {"--directory", "out", "--count", "3", "--", "a", "b"},
         }) {
        const Outcome out = Parse(args);
        ASSERT_EQ(out.parsed, tools::Parsed::Run) << args[0] << " " << out.error;
        EXPECT_EQ(out.settings.dir, "out");
        EXPECT_EQ(out.settings.count, 3u);
        EXPECT_EQ(out.line.operands, (std::vector<std::string>{"a", "b"}));
        // Asked by the full name, even for the line that wrote --cou.
        EXPECT_TRUE(out.line.Given("--count"));
        EXPECT_FALSE(out.line.Given("--quiet"));
    }
    // After "--" an option is an operand, and a value may start with a dash.
    const Outcome out = Parse({"--mode", "-x", "--", "--quiet", "-"});
    ASSERT_EQ(out.parsed, tools::Parsed::Run) << out.error;
    EXPECT_EQ(out.settings.mode, "-x");
    EXPECT_FALSE(out.settings.quiet);
    EXPECT_EQ(out.line.operands, (std::vector<std::string>{"--quiet", "-"}));
}

// The message repeats the spelling used, so a missing value is reported for -C or for --directory,
// and --bogus=1 is named without its value. An empty value counts as a missing one. For --count,
// -1 is taken as the value and refused as not a whole number, while 10 is a whole number outside
// the range 1 to 9.
TEST(ToolOptions, UsageErrorsNameTheOptionAsWritten) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--mo", "x"}, "option '--mo' is ambiguous: --mode, --mood"},
        {{"a", "-C"}, "-C needs a folder"},
        {{"--directory"}, "--directory needs a folder"},
        {{"-C", ""}, "-C needs a folder"},
        {{"--directory="}, "--directory needs a folder"},
        {{"--directory", ""}, "--directory needs a folder"},
        {{"--mode"}, "--mode needs a value"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"--count", "ten"}, "option '--count' needs a whole number, not 'ten'"},
        {{"--count", "-1"}, "option '--count' needs a whole number, not '-1'"},
        {{"--count", "10"}, "--count takes 1 to 9"},
        {{"--count", "0"}, "--count takes 1 to 9"},
        // The first error wins, even before --help.
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        const Outcome out = Parse(c.args);
        EXPECT_EQ(out.parsed, tools::Parsed::UsageError) << c.error;
        EXPECT_EQ(out.error, c.error);
    }
}

// An unknown option after --help no longer matters, whereas one before it is a usage error, as the
// last case above shows. Prefixes work for these two as well: --vers is enough for --version.
TEST(ToolOptions, HelpAndVersionAnswerWhereverTheyStand) {
    EXPECT_EQ(Parse({"a", "-h"}).parsed, tools::Parsed::Help);
    EXPECT_EQ(Parse({"--count", "3", "--help", "--bogus"}).parsed, tools::Parsed::Help);
    EXPECT_EQ(Parse({"a", "b", "--version"}).parsed, tools::Parsed::Version);
    EXPECT_EQ(Parse({"--vers"}).parsed, tools::Parsed::Version);
    // A second parse in the same process starts afresh.
    EXPECT_EQ(Parse({"-q"}).settings.quiet, true);
    // Neither the operands nor the switch of an earlier parse may show up here.
    EXPECT_EQ(Parse({"a"}).line.operands, std::vector<std::string>{"a"});
}

// The help text starts at column 20. "  -C DIR, --directory DIR" is 25 characters long, so its
// help moves to the next line, while "  --mode TEXT" is 13 and gets padded. A newline inside a
// help text continues at the same column. The synopsis uses long names only and leaves out --help
// and --version.
TEST(ToolOptions, HelpLinesAndSynopsisComeFromTheTable) {
    EXPECT_EQ(tools::OptionLines(tools::Texts(Rows), 20),
              "  -C DIR, --directory DIR\n"
              "                    where it goes\n"
              "  --mode TEXT       how it goes\n"
              "                    in two lines\n"
              "  -q, --quiet       say less\n"
              "  --count N         from 1 to 9\n"
              "  --mood            a switch that shares a prefix with --mode\n"
              "  -h, --help        show this text\n"
              "  --version         show the version\n");
    EXPECT_EQ(tools::OptionSynopsis(tools::Texts(Rows)),
              "[--directory DIR] [--mode TEXT] [--quiet] [--count N] [--mood]");
}

} // namespace
