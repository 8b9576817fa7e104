// sfl: builds, lists, extracts, checks and mends file libraries.
//
// Sections: list; extract and extract-all; check; the command line (its
// commands and options, one table each); main. The commands that write a library are in
// sfl_write.cpp and sfl_rewrite.cpp.
//
// Exit status: 0 success, 1 failure, 2 usage error. Every error is one line
// on stderr that names the file and the reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "library/file_library.h"
#include "tools/options.h"
#include "tools/sfl/sfl_check.h"
#include "tools/sfl/sfl_cli.h"
#include "tools/sfl/sfl_paths.h"

namespace {

using namespace sfl;

// ---------------------------------------------------------------------------
// list

std::string JsonString(const std::string& text) {
    // Returns `text` as a quoted JSON string. The loop variable is unsigned so that bytes from
    // 0x80 up compare as 128 to 255 instead of as negative numbers.
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Names are bytes; a byte past ASCII is shown as the Latin-1 letter.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            json += escaped;
        } else {
            json += char(c);
        }
    }
    return json + "\"";
}

// Says so when the walk ended before the counted members; returns whether it did.
bool ReportShortWalk(const Options& options, const FileLibrary& library,
                     const Inspection& inspection) {
    if (inspection.end == WalkEnd::Counted) {
        return false;
    }
    Say(Quote(options.library) + ": the header counts " + std::to_string(library.MemberCount) +
        " members but only " + std::to_string(inspection.members.size()) +
        " can be read (see 'sfl check')");
    return true;
}

// Prints whatever members the walk reached, even when it ended early, and then fails through
// ReportShortWalk. The lock is held until `library` goes, so the listing shows one state of the
// file.
int List(const Options& options) {
    FileLibrary library;
    if (!OpenLibrary(options, Access::Read, true, &library)) {
        return ExitFailure;
    }
    const Inspection inspection = Inspect(library);
    const bool complete = inspection.end == WalkEnd::Counted;
    if (options.json) {
        std::printf("{\n  \"library\": %s,\n  \"startOffset\": %" PRIu32
                    ",\n  \"memberCount\": %u,\n  \"complete\": %s,\n  \"members\": [",
                    JsonString(options.library).c_str(), options.startOffset,
                    unsigned(library.MemberCount), complete ? "true" : "false");
        // The separator is printed before each member: a bare newline first, then a comma and
        // newline, so no comma trails the last one. With no members the closing piece is empty and
        // the array comes out as [].
        const char* separator = "\n";
        for (const LibraryMember& member : inspection.members) {
            std::printf("%s    {\"name\": %s, \"size\": %" PRIu32 ", \"offset\": %" PRIu32 "}",
                        separator, JsonString(MemberName(member)).c_str(), member.entry.Size,
                        member.entry.DataOffset);
            separator = ",\n";
        }
        std::printf("%s]\n}\n", inspection.members.empty() ? "" : "\n  ");
    } else {
        std::printf("%s: %u member%s\n", Printable(options.library).c_str(),
                    unsigned(library.MemberCount), library.MemberCount == 1 ? "" : "s");
        for (const LibraryMember& member : inspection.members) {
            std::printf("%-12s %10" PRIu32 " %10" PRIu32 "\n",
                        Printable(MemberName(member)).c_str(), member.entry.Size,
                        member.entry.DataOffset);
        }
    }
    // stdout is buffered, so a full disk or a similar write error may show only here. Flushing
    // also puts the listing out before ReportShortWalk writes to stderr.
    if (std::fflush(stdout) != 0) {
        Say("cannot write the listing: " + std::string(std::strerror(errno)));
        return ExitFailure;
    }
    return ReportShortWalk(options, library, inspection) ? ExitFailure : ExitOk;
}

// ---------------------------------------------------------------------------
// extract and extract-all

std::string Shown(const Options& options, const std::string& name) {
    // The path as the user would write it: with -C out the name "a" is shown as 'out/a', without
    // -C as 'a'.
    return Quote(options.hasDirectory ? options.directory + "/" + name : name);
}

// Writes `member` to the file `name` below the folder `root`.
bool ExtractOne(const Options& options, FileLibrary* library, int root, const LibraryMember& member,
                const std::string& name) {
    // OpenOutput works from the `root` descriptor; the directory text is handed over besides. The
    // result carries the open file, the folder it lies in and its last name part, which are what
    // the cleanup below needs.
    const OutputFile out =
        OpenOutput(root, name, options.force, options.hasDirectory ? options.directory : "");
    if (out.status == OutputStatus::Exists) {
        Say(Shown(options, name) + " exists; give --force to overwrite it");
        return false;
    }
    if (out.status != OutputStatus::Opened) {
        Say("cannot extract " + Quote(name) + ": " + out.reason);
        return false;
    }
    // This function now owns the folder descriptor, and it is closed on each return below.
    const UniqueFd folder(out.folder);
    // On success the stream owns out.fd and fclose closes it. On failure ownership stays here, so
    // the descriptor is closed by hand and the newly opened file is unlinked.
    std::FILE* output = fdopen(out.fd, "wb");
    if (output == nullptr) {
        close(out.fd);
        unlinkat(folder.Get(), out.leaf.c_str(), 0);
        Say("cannot extract " + Quote(name) + ": " + std::strerror(errno));
        return false;
    }
    bool copied = library->CopyMember(member, output);
    // fclose comes first in the condition so that it runs even after a failed copy. It also
    // flushes the last buffered bytes, so it can be the first to report a full disk. Its error is
    // recorded only if the copy had succeeded, which keeps an earlier and more telling reason in
    // place.
    if (std::fclose(output) != 0 && copied) {
        library->LastError = LibraryError::WriteFailed;
        library->LastErrno = errno;
        copied = false;
    }
    if (copied) {
        return true;
    }
    // A member that runs past the end of the library keeps its partial output, since those bytes
    // are all there is to recover. The message gives both sizes, and the result still counts as a
    // failure.
    if (library->LastError == LibraryError::Truncated) {
        Say(Quote(name) + " is cut short by the end of " + Quote(options.library) + ": wrote " +
            std::to_string(member.available) + " of " + std::to_string(member.entry.Size) +
            " bytes");
    } else {
        unlinkat(folder.Get(), out.leaf.c_str(),
                 0); // a half-written copy would pass for the member
        Say("cannot extract " + Quote(name) + " to " + Shown(options, name) + ": " +
            Reason(*library));
    }
    return false;
}

// Opens the library for reading, walks it and opens the target folder.
bool PrepareExtraction(const Options& options, FileLibrary* library, Inspection* inspection,
                       UniqueFd* root) {
    // The library is opened and locked first and the folder last, so a bad library is reported
    // before a bad folder. The lock and the folder live on in the caller's objects.
    if (!OpenLibrary(options, Access::Read, true, library)) {
        return false;
    }
    *inspection = Inspect(*library);
    const char* folder = options.hasDirectory ? options.directory.c_str() : ".";
    // The folder is opened once, and the outputs are then created relative to this descriptor, so
    // they all land in the same directory even if its path is renamed meanwhile.
    root->Reset(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root->Get() < 0) {
        Say("cannot enter " + Quote(folder) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Handles each requested name by itself: a refused, unknown or failed one is reported and the rest
// are still tried. One failure is enough for ExitFailure.
int Extract(const Options& options) {
    FileLibrary library;
    Inspection inspection;
    UniqueFd root;
    if (!PrepareExtraction(options, &library, &inspection, &root)) {
        return ExitFailure;
    }
    bool good = true;
    for (const std::string& name : options.arguments) {
        // The reason is empty for an acceptable name. The check comes before the lookup, so a
        // refused name is reported as such whether or not the library has it.
        const std::string unsafe = UnsafeNameReason(name);
        if (!unsafe.empty()) {
            Say("refusing " + Quote(name) + ": " + unsafe);
            good = false;
            continue;
        }
        const LibraryMember* found = nullptr;
        for (const LibraryMember& member : inspection.members) {
            // MemberName can return more than LibraryNameLength characters when the stored name
            // has no NUL. The length test keeps such a member from being matched, just as
            // ExtractAll skips it.
            if (name.size() <= size_t(LibraryNameLength) && MemberName(member) == name) {
                found = &member;
                // The first of several members with one name wins, the same choice ExtractAll
                // makes.
                break;
            }
        }
        if (found == nullptr) {
            Say(Quote(name) + " is not a member of " + Quote(options.library) +
                (name.size() > size_t(LibraryNameLength)
                     ? " (member names hold at most 12 characters)"
                     : ""));
            good = false;
            continue;
        }
        // The call stands to the left of && so that it runs even when an earlier name has failed.
        good = ExtractOne(options, &library, root.Get(), *found, name) && good;
    }
    return good ? ExitOk : ExitFailure;
}

// Writes the members in library order and skips those whose names cannot be used. Each skip is
// reported and makes the run fail, so ExitOk means that every counted member was written.
int ExtractAll(const Options& options) {
    FileLibrary library;
    Inspection inspection;
    UniqueFd root;
    if (!PrepareExtraction(options, &library, &inspection, &root)) {
        return ExitFailure;
    }
    // A short walk is reported up front, but the members that could be read are still extracted.
    bool good = !ReportShortWalk(options, library, inspection);
    std::set<std::string> seen;
    for (const LibraryMember& member : inspection.members) {
        const std::string name = MemberName(member);
        // Positions are shown counting from 1, which tells apart members whose names are equal.
        const std::string label = "member " + std::to_string(member.index + 1) + " " + Quote(name);
        if (name.size() > size_t(LibraryNameLength)) {
            Say("skipping " + label + ": its name has no NUL");
            good = false;
            continue;
        }
        const std::string unsafe = UnsafeNameReason(name);
        if (!unsafe.empty()) {
            Say("refusing " + label + ": " + unsafe);
            good = false;
            continue;
        }
        // The name is noted before extraction is tried, so a later duplicate is skipped even if
        // the first one failed. With members A, B, A the third is skipped. Without this, --force
        // would let it overwrite the first.
        if (!seen.insert(name).second) {
            Say("skipping " + label + ": an earlier member has that name");
            good = false;
            continue;
        }
        good = ExtractOne(options, &library, root.Get(), member, name) && good;
    }
    return good ? ExitOk : ExitFailure;
}

// ---------------------------------------------------------------------------
// check

int Check(const Options& options) {
    // Opened without requiring a library, so that a file with a short header or a wrong magic gets
    // as far as Inspect instead of being refused at the door.
    FileLibrary library;
    if (!OpenLibrary(options, Access::Read, false, &library)) {
        return ExitFailure;
    }
    // A short header is a finding for the report, so it passes. Any other error means the file
    // could not be read, and there is nothing to judge.
    if (library.LastError != LibraryError::None && library.LastError != LibraryError::ShortHeader) {
        Say("cannot read " + Quote(options.library) + ": " + Reason(library));
        return ExitFailure;
    }
    const Inspection inspection = Inspect(library);
    const std::string shown = Printable(options.library);
    for (const std::string& problem : inspection.problems) {
        std::printf("%s: %s\n", shown.c_str(), problem.c_str());
    }
    // Notes are printed but do not count as problems: a library with notes alone still gives
    // ExitOk.
    for (const std::string& note : inspection.notes) {
        std::printf("%s: note: %s\n", shown.c_str(), note.c_str());
    }
    // Temporary files lie beside the real file, so a symbolic link is resolved first. The false
    // makes this a search only; check removes nothing.
    for (const StaleTemp& temp : StaleTemps(RealTarget(options.library), false)) {
        std::printf("%s: note: %s (%llu byte%s) was left by an interrupted run; 'sfl repair' "
                    "removes it\n",
                    shown.c_str(), Quote(temp.path).c_str(), temp.size, temp.size == 1 ? "" : "s");
    }
    // The exit status follows this count, not the printed lines, which also include notes.
    const size_t problems = inspection.problems.size();
    if (problems == 0) {
        std::printf("%s: %u member%s, no problems\n", shown.c_str(), unsigned(library.MemberCount),
                    library.MemberCount == 1 ? "" : "s");
    } else {
        std::printf("%s: %zu problem%s\n", shown.c_str(), problems, problems == 1 ? "" : "s");
    }
    std::fflush(stdout);
    return problems == 0 ? ExitOk : ExitFailure;
}

// ---------------------------------------------------------------------------
// The command line

constexpr tools::ToolInfo Tool = {"sfl", "[OPTIONS] COMMAND LIB [ARGS...]",
                                  "Packs files into a file library and reads them back."};

// What a command takes after LIB: more arguments or none, and whether it
// needs at least one.
enum class After { Optional, Needed, Nothing };

// One row of the command table. ParseCommandLine finds it by name and applies `after`, HelpText
// prints it, and main calls `run` with the filled options.
struct Command {
    std::string_view name;
    std::string_view arguments; // after LIB on its help line
    After after;
    // Completes the sentence "NAME needs ...", as in "add needs files to add".
    std::string_view needs; // for After::Needed: what is missing without them
    std::string_view help;
    int (*run)(const Options& options);
};

// The rows appear in the help in this order. The option rules in ParseCommandLine compare command
// names as text, so renaming a row means changing them as well.
const Command Commands[] = {
    {"create", "[FILE...]", After::Optional, "", "start a new library and add the FILEs to it",
     Create},
    {"add", "FILE...", After::Needed, "files to add", "append the FILEs to an existing library",
     Add},
    {"list", "", After::Nothing, "",
     "the member count, then name, size and data offset\n"
     "(counted from the start offset) of every member",
     List},
    {"extract", "NAME...", After::Needed, "member names",
     "write the named members to files of those names", Extract},
    {"extract-all", "", After::Nothing, "", "write every member to a file of its name", ExtractAll},
    {"check", "", After::Nothing, "", "report every inconsistency; exit 1 when there is any",
     Check},
    {"repair", "", After::Nothing, "",
     "cut off the bytes an interrupted add left after the\n"
     "last member, saying how many first, and remove the\n"
     "temporary files killed runs left beside LIB",
     Repair},
    {"remove", "NAME...", After::Needed, "member names", "take out every member of each NAME",
     Remove},
    {"replace", "FILE...", After::Needed, "files to put in place",
     "put each FILE in place of the first member stored\n"
     "under its name; the members keep their order",
     Replace},
};

using Value = tools::OptionValue;

// One row per option: long name, short letter or 0, value name or an empty string for a switch,
// help text, and the function that stores the value in Options. Which command accepts which option
// is not decided here but at the end of ParseCommandLine.
const tools::Option<Options> Rows[] = {
    {"--directory", 'C', "DIR", "extract into DIR instead of the current directory",
     [](Options& o, const Value& v) {
         // The separate flag records that -C was given at all. With -C "" the empty path is then
         // tried and fails to open, instead of quietly meaning the current directory.
         o.directory = v.text;
         o.hasDirectory = true;
         return true;
     }},
    {"--start-offset", 0, "S",
     "the library begins S bytes into LIB (a library\n"
     "appended to another file); offsets count from S",
     [](Options& o, const Value& v) {
         // Refuse is reached only when ParseWhole returns false. The upper limit is the largest
         // value that the 32-bit startOffset can hold.
         return tools::ParseWhole(v.text, 0, UINT32_MAX, &o.startOffset) ||
                v.Refuse("--start-offset: " + Quote(v.text) +
                         " is not a whole number from 0 to 4294967295");
     }},
    {"--json", 0, "", "list: print JSON for scripts", tools::SetSwitch<&Options::json>},
    {"--force", 0, "",
     "create: replace an existing LIB, or cut LIB at S\n"
     "when it is longer; extract: overwrite files",
     tools::SetSwitch<&Options::force>},
    {"--dry-run", 0, "", "repair: say what would be cut, change nothing",
     tools::SetSwitch<&Options::dryRun>},
    {"--no-wait", 0, "",
     "fail at once when another run holds LIB, instead\n"
     "of waiting for it",
     tools::SetSwitch<&Options::noWait>},
};

constexpr size_t HelpColumn = 29;

// Builds the command lines from Commands and the option lines from Rows, so a new row shows up
// without a change here. The closing text is fixed and has to be kept in step by hand.
std::string HelpText() {
    std::string text = "Commands:\n";
    for (const Command& command : Commands) {
        // The label repeats the command line form: "add" with "FILE..." becomes "add LIB FILE...",
        // while "list" stays "list LIB".
        std::string label = std::string(command.name) + " LIB";
        if (!command.arguments.empty()) {
            label += " " + std::string(command.arguments);
        }
        text += tools::HelpLine(label, command.help, HelpColumn);
    }
    return text + "\nOptions:\n" + tools::OptionLines(tools::Texts(Rows), HelpColumn) +
           "\n"
           "A member is stored under the first 12 characters of the path as given,\n"
           "directory part included; lookups match the whole stored name exactly.\n"
           "Extraction stays inside its folder: absolute names and names with \"..\" are\n"
           "refused, symbolic links on the way are not followed, and existing files are\n"
           "kept unless --force is given.\n"
           "\n"
           "Runs that write a library (create, add, repair, remove, replace) hold it\n"
           "alone for their whole run; runs that read it share it. remove and replace\n"
           "write the new library beside the old one and put it in place only when it\n"
           "is complete, so a failure leaves the old library as it was. A library is\n"
           "always a regular file: named pipes and devices are refused.\n"
           "\n"
           "Exit status: 0 success, 1 failure, 2 usage error.\n";
}

// Fills `options` and finds its command. Returns the command to run, or
// nullptr with `*status` set: the usage error's, or --help's and --version's.
const Command* ParseCommandLine(int argc, char** argv, Options* options, int* status) {
    tools::CommandLine line;
    std::string error;
    // Handles the options first: `options` receives their values and `line.operands` what is left.
    // Only Parsed::Run goes on to look for a command; in the other cases the helper that prints
    // also supplies the status.
    switch (tools::ParseCommandLine(Rows, argc, argv, options, &line, &error)) {
    case tools::Parsed::Help:
        *status = tools::PrintHelp(Tool, HelpText());
        return nullptr;
    case tools::Parsed::Version:
        *status = tools::PrintVersion(Tool);
        return nullptr;
    case tools::Parsed::UsageError:
        *status = tools::UsageError(Tool, error);
        return nullptr;
    case tools::Parsed::Run:
        break;
    }
    *status = ExitUsage;
    const std::vector<std::string>& positional = line.operands;
    // From here on each refusal returns nullptr with the status already set to the usage error, so
    // the value UsageError returns is not needed again.
    if (positional.empty()) {
        tools::UsageError(Tool, "no command given");
        return nullptr;
    }
    options->command = positional[0];
    const Command* command = nullptr;
    // The names in the table are distinct, so running on after a match does not change the result.
    for (const Command& candidate : Commands) {
        if (candidate.name == options->command) {
            command = &candidate;
        }
    }
    const std::string& name = options->command;
    if (command == nullptr) {
        tools::UsageError(Tool, "unknown command " + Quote(name));
        return nullptr;
    }
    if (positional.size() < 2) {
        tools::UsageError(Tool, name + " needs a library file");
        return nullptr;
    }
    // At least two operands are certain here, so begin() + 2 is at most end(). "add lib a b" gives
    // the library "lib" and the arguments "a" and "b"; "list lib" gives an empty list.
    options->library = positional[1];
    options->arguments.assign(positional.begin() + 2, positional.end());

    const bool none = options->arguments.empty();
    // Stays empty when the command line is acceptable. The tests form one chain, so only the first
    // broken rule is reported: "list lib x --force" complains about x and not about --force.
    std::string why;
    if (command->after == After::Needed && none) {
        why = name + " needs " + std::string(command->needs);
    } else if (command->after == After::Nothing && !none) {
        why = name + " takes only the library, not " + Quote(options->arguments[0]);
    } else if (options->json && name != "list") {
        // An option given to a command that has no use for it is refused, not ignored, so that
        // nobody believes it took effect. --start-offset and --no-wait have no such test and are
        // accepted with every command.
        why = "--json belongs to list";
    } else if (options->hasDirectory && name != "extract" && name != "extract-all") {
        why = "-C belongs to extract and extract-all";
    } else if (options->force && name != "create" && name != "extract" && name != "extract-all") {
        why = "--force belongs to create, extract and extract-all";
    } else if (options->dryRun && name != "repair") {
        why = "--dry-run belongs to repair";
    }
    if (!why.empty()) {
        tools::UsageError(Tool, why);
        return nullptr;
    }
    // The pointer leads into the static table, so it stays valid for the whole run.
    return command;
}

} // namespace

// ---------------------------------------------------------------------------
// main

int main(int argc, char** argv) {
    // Past a file size limit a write then fails with EFBIG, and every command
    // cleans up after a failed write, instead of dying where it stands.
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    int status = 0;
    const Command* command = ParseCommandLine(argc, argv, &options, &status);
    // `status` counts only when there is no command to run; otherwise the command's own result
    // becomes the exit status.
    return command != nullptr ? command->run(options) : status;
}
