// One way for every tool to read its command line: a table of its options,
// read with getopt_long and written out as the --help lines, so that an
// option is one row. -h/--help and --version are every tool's own and need
// no row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tool_info.h"

namespace tools {

enum class Parsed { Run, Help, Version, UsageError };

// What a row says of an option, apart from what it does.
struct OptionText {
    std::string_view name;  // "--data"
    char letter;            // 'C' for -C; 0 when it has none
    std::string_view value; // its value's name in the help ("DIR"); empty for a switch
    std::string_view help;  // lines split by '\n', shown from the help column
};

// An option's value as a row's `apply` gets it.
struct OptionValue {
    std::string_view option; // the row's name, "--fps"
    std::string text;        // "" for a switch
    std::string* error;
    // Sets the usage error, a line that names the option; returns false.
    bool Refuse(std::string why) const {
        *error = std::move(why);
        return false;
    }
};

template <typename Settings> struct Option {
    std::string_view name;
    char letter;
    std::string_view value;
    std::string_view help;
    // Stores the value in `settings`; false after value.Refuse(...).
    bool (*apply)(Settings& settings, const OptionValue& value);
};

// Row actions for the common cases: a value kept as given, a switch turned on.
template <auto Field, typename Settings>
bool StoreText(Settings& settings, const OptionValue& value) {
    settings.*Field = value.text;
    return true;
}
template <auto Field, typename Settings> bool SetSwitch(Settings& settings, const OptionValue&) {
    settings.*Field = true;
    return true;
}

// What the command line held besides the options' values.
struct CommandLine {
    std::vector<std::string> operands; // the arguments that are no options, in order
    std::vector<std::string> given;    // the options' names ("--fps"), once per use
    bool Given(std::string_view name) const;
};

using StoreOption = std::function<bool(size_t row, const OptionValue& value)>;

// Reads argv[1..] with getopt_long against `table` (rows by index) and the
// common -h/--help and --version. Options and operands may mix; "--" ends
// the options; "--name=value", "-Cvalue" and unambiguous abbreviations of
// long names are taken. An empty value counts as a missing one. Each option
// is stored in order as it comes; Help and Version return at once. Returns
// UsageError with `error` set for an unknown option, a missing or unwanted
// value, or a row that refused its value.
Parsed ReadCommandLine(std::span<const OptionText> table, int argc, char** argv,
                       const StoreOption& store, CommandLine* line, std::string* error);

// The texts of a tool's rows, for OptionLines and OptionSynopsis.
template <typename Settings, size_t N>
std::vector<OptionText> Texts(const Option<Settings> (&table)[N]) {
    std::vector<OptionText> texts;
    for (const Option<Settings>& row : table) {
        texts.push_back({row.name, row.letter, row.value, row.help});
    }
    return texts;
}

// ReadCommandLine with each option stored by its row's `apply`.
template <typename Settings, size_t N>
Parsed ParseCommandLine(const Option<Settings> (&table)[N], int argc, char** argv,
                        Settings* settings, CommandLine* line, std::string* error) {
    return ReadCommandLine(
        Texts(table), argc, argv,
        [&](size_t row, const OptionValue& value) { return table[row].apply(*settings, value); },
        line, error);
}

// One line of a help's list: "  LABEL" and the help from `column`, its
// further lines ('\n') indented to it; the help starts a line of its own
// under a label too long for the column. Ends with a newline.
std::string HelpLine(std::string_view label, std::string_view help, size_t column);

// The help's option lines, "  -C DIR, --directory DIR    extract into ...",
// with each description from column `column`, the common -h/--help and
// --version last. Ends with a newline.
std::string OptionLines(std::span<const OptionText> table, size_t column);

// "[--png DIR] [--art DIR]": every row, for a usage line.
std::string OptionSynopsis(std::span<const OptionText> table);

// Writes "NAME: WHY (see 'NAME --help')" to stderr. Returns the exit status
// of a usage error, 2.
int UsageError(const ToolInfo& tool, std::string_view why);

// Parses a whole decimal number from `min` to `max`; false when `text` is
// anything else (signs, spaces, a fraction, too large).
bool ParseWhole(std::string_view text, uint32_t min, uint32_t max, uint32_t* value);

// Stores the value as a whole number from `min` to `max`, else refuses it:
// "option '--fps' needs a whole number, not 'ten'", "--fps takes 1 to 240".
bool StoreWhole(const OptionValue& value, uint32_t min, uint32_t max, uint32_t* out);

} // namespace tools
