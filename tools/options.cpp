// The tools' command lines: getopt_long over a table of rows, and the help's
// option lines from the same rows.
#include "tools/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tools {

namespace {

// getopt_long's answers for the common options and for rows without a letter.
constexpr int HelpId = 'h';
// The ids share one number range with the option letters, which are character codes below 256.
// Rows without a letter count up from 256, so this value stays clear of them for tables of fewer
// than 65280 rows.
constexpr int VersionId = 1 << 16;
constexpr int FirstRowId = 256;

// Every tool's own two, shown after its rows.
constexpr OptionText Common[] = {
    {"--help", 'h', "", "show this text"},
    {"--version", 0, "", "show the version"},
};

// A row without a letter gets an id from its position: index 3 answers 259. RowOf repeats this
// computation to find the row again, so both must see the same table in the same order.
int IdOf(const OptionText& row, size_t index) {
    return row.letter != 0 ? row.letter : FirstRowId + int(index);
}

// The row that getopt_long answered `id` for; -1 for none.
int RowOf(std::span<const OptionText> table, int id) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (IdOf(table[i], i) == id) {
            return int(i);
        }
    }
    // Also the answer for the common options, which have ids but no row. Callers must deal with -1
    // before they index the table.
    return -1;
}

// The option as the user wrote it, long or short, from the argument that
// held it.
std::string Spelled(const OptionText& row, const char* argument) {
    const bool isLong = argument != nullptr && argument[0] == '-' && argument[1] == '-';
    // The long form comes from the row, not from the argument, so an abbreviated "--dir" is
    // reported under its full name. Rows without a letter have only that form.
    return isLong || row.letter == 0 ? std::string(row.name) : std::string{'-', row.letter};
}

std::string Missing(const std::string& spelled, const OptionText& row) {
    return spelled + (row.value == "DIR" ? " needs a folder" : " needs a value");
}

// "--name" of an unknown long option, without any "=value".
std::string UnknownLong(std::span<const OptionText> table, std::string_view argument) {
    // Without a '=' find returns npos, and substr then takes the whole argument.
    const std::string_view name = argument.substr(0, argument.find('='));
    std::string matches;
    auto scan = [&](std::span<const OptionText> rows) {
        for (const OptionText& row : rows) {
            // Tests whether the typed name is a prefix of the row's name, in the way getopt_long
            // accepts abbreviations.
            if (row.name.substr(0, name.size()) == name) {
                matches += (matches.empty() ? "" : ", ") + std::string(row.name);
            }
        }
    };
    scan(table);
    scan(Common);
    // getopt_long gives the same answer for unknown and ambiguous names, so they are told apart
    // here. A comma gets into `matches` only when a second name is joined on, so with one match or
    // none the option is reported as unknown.
    if (matches.find(',') != std::string::npos) {
        return "option '" + std::string(name) + "' is ambiguous: " + matches;
    }
    return "unknown option '" + std::string(name) + "'";
}

} // namespace

bool CommandLine::Given(std::string_view name) const {
    // `given` holds the long names from the table, so the question must be asked with the full
    // "--name" even when the user typed the letter or an abbreviation.
    return std::find(given.begin(), given.end(), name) != given.end();
}

Parsed ReadCommandLine(std::span<const OptionText> table, int argc, char** argv,
                       const StoreOption& store, CommandLine* line, std::string* error) {
    // getopt_long wants NUL-terminated names without the dashes.
    std::vector<std::string> names;
    // All names are collected before `longs` takes pointers into them. Adding to `names` later
    // could move the strings, and short ones keep their characters inside the string object, so
    // those pointers would dangle.
    for (const OptionText& row : table) {
        names.emplace_back(row.name.substr(2));
    }
    std::vector<option> longs;
    std::string shorts = ":h"; // ':' first: a missing value answers ':', not '?'
    for (size_t i = 0; i < table.size(); ++i) {
        const int has = table[i].value.empty() ? no_argument : required_argument;
        // With a null flag pointer getopt_long returns the last member, the row's id, instead of
        // storing it somewhere.
        longs.push_back({names[i].c_str(), has, nullptr, IdOf(table[i], i)});
        if (table[i].letter != 0) {
            // A row with letter 'C' and a value adds "C:", a switch adds only its letter.
            shorts += table[i].letter;
            shorts += has == required_argument ? ":" : "";
        }
    }
    longs.push_back({"help", no_argument, nullptr, HelpId});
    longs.push_back({"version", no_argument, nullptr, VersionId});
    // getopt_long has no length argument and stops at this all-zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});

    optind = 0; // glibc starts afresh: a process may read several command lines
    opterr = 0; // our own messages, not getopt's
    while (true) {
        const int id = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (id == -1) {
            break;
        }
        if (id == HelpId) {
            return Parsed::Help;
        }
        if (id == VersionId) {
            return Parsed::Version;
        }
        // optind has already moved past what was consumed, so this is the argument with the long
        // option itself, or its value when that stood in an argument of its own.
        const char* argument = argv[optind - 1];
        if (id == '?') {
            // optopt carries the id of a known option that was given a value it does not take, as
            // 'h' for "--help=x". It is 0 for a long name that is unknown or ambiguous, and the
            // character itself for an unknown letter.
            const int row = RowOf(table, optopt);
            if (row >= 0 || optopt == HelpId || optopt == VersionId) {
                *error = std::string(row >= 0           ? table[row].name
                                     : optopt == HelpId ? "--help"
                                                        : "--version") +
                         " takes no value";
            } else if (optopt == 0) {
                *error = UnknownLong(table, argument);
            } else {
                *error = "unknown option '-" + std::string(1, char(optopt)) + "'";
            }
            return Parsed::UsageError;
        }
        if (id == ':') {
            // Only options with a required value can answer ':', and the common ones take none.
            // RowOf therefore finds a row here and the index is never -1.
            const OptionText& row = table[RowOf(table, optopt)];
            *error = Missing(Spelled(row, argument), row);
            return Parsed::UsageError;
        }
        const int row = RowOf(table, id);
        const std::string value = optarg != nullptr ? optarg : "";
        // optarg is null for a switch, and that is what separates a switch from an option whose
        // value is the empty string. Both leave `value` empty.
        if (optarg != nullptr && value.empty()) {
            // "-C ''" names the option one argument back, "--directory=" in its own.
            *error = Missing(Spelled(table[row], optarg == argument ? argv[optind - 2] : argument),
                             table[row]);
            return Parsed::UsageError;
        }
        // The name is noted before the value is stored, so an option whose value is refused is
        // still in `given` when UsageError returns.
        line->given.emplace_back(table[row].name);
        if (!store(size_t(row), OptionValue{table[row].name, value, error})) {
            return Parsed::UsageError;
        }
    }
    // By default getopt_long moves the operands behind the options as it goes, keeping their
    // order, so everything from optind on is an operand. A "--" has been skipped by then.
    for (int i = optind; i < argc; ++i) {
        line->operands.emplace_back(argv[i]);
    }
    return Parsed::Run;
}

std::string HelpLine(std::string_view label, std::string_view help, size_t column) {
    std::string text = "  " + std::string(label);
    // The 4 is the indent of two plus a gap of at least two. At column 19 a label of 12 is padded
    // with 19 - 2 - 12 = 5 spaces, and one of 16 moves the help to the next line. The test also
    // keeps the unsigned subtraction below from wrapping round.
    if (label.size() + 4 > column) {
        text += "\n" + std::string(column, ' ');
    } else {
        text += std::string(column - 2 - label.size(), ' ');
    }
    // Each turn writes one line of the help, and the indent is added only when another line
    // follows. An empty help text still ends the label's line.
    while (true) {
        const size_t end = help.find('\n');
        text += std::string(help.substr(0, end)) + "\n";
        if (end == std::string_view::npos) {
            return text;
        }
        help.remove_prefix(end + 1);
        text += std::string(column, ' ');
    }
}

std::string OptionLines(std::span<const OptionText> table, size_t column) {
    std::string text;
    auto add = [&](const OptionText& row) {
        const std::string value = row.value.empty() ? "" : " " + std::string(row.value);
        std::string label = std::string(row.name) + value;
        if (row.letter != 0) {
            // The value's name is repeated after both forms, since either one takes it.
            label = std::string{'-', row.letter} + value + ", " + label;
        }
        text += HelpLine(label, row.help, column);
    };
    for (const OptionText& row : table) {
        add(row);
    }
    for (const OptionText& row : Common) {
        add(row);
    }
    return text;
}

std::string OptionSynopsis(std::span<const OptionText> table) {
    std::string text;
    for (const OptionText& row : table) {
        text += (text.empty() ? "[" : " [") + std::string(row.name) +
                (row.value.empty() ? "" : " " + std::string(row.value)) + "]";
    }
    return text;
}

int UsageError(const ToolInfo& tool, std::string_view why) {
    // A string_view need not end in a NUL, so each text is printed with its length, which printf
    // wants as an int.
    std::fprintf(stderr, "%.*s: %.*s (see '%.*s --help')\n", int(tool.name.size()),
                 tool.name.data(), int(why.size()), why.data(), int(tool.name.size()),
                 tool.name.data());
    return 2;
}

bool ParseWhole(std::string_view text, uint32_t min, uint32_t max, uint32_t* value) {
    uint32_t parsed = 0;
    // from_chars takes no leading spaces or plus sign and, for an unsigned type, no minus. It
    // stops quietly at the first other character, so "12x" is caught only by comparing `end` with
    // the end of the text. The result goes into a local so that `*value` is left alone on failure.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || parsed < min ||
        parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

bool StoreWhole(const OptionValue& value, uint32_t min, uint32_t max, uint32_t* out) {
    // Parsed over the full range first so that the two mistakes get different messages. With
    // limits 1 to 240, "ten" is not a whole number, while "300" gets past this test and is refused
    // by the next one. In that second case `*out` has already been overwritten.
    if (!ParseWhole(value.text, 0, UINT32_MAX, out)) {
        return value.Refuse("option '" + std::string(value.option) +
                            "' needs a whole number, not '" + value.text + "'");
    }
    if (*out < min || *out > max) {
        return value.Refuse(std::string(value.option) + " takes " + std::to_string(min) + " to " +
                            std::to_string(max));
    }
    return true;
}

} // namespace tools
