// sfl: builds, lists, extracts, checks and mends file libraries.
//
// Sections: usage text; the command line; list; extract and extract-all;
// check; main. The commands that write a library are in sfl_write.cpp and
// sfl_rewrite.cpp.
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
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library/file_library.h"
#include "tools/sfl/sfl_check.h"
#include "tools/sfl/sfl_cli.h"
#include "tools/sfl/sfl_paths.h"
#include "tools/tool_info.h"

namespace {

using namespace sfl;

// ---------------------------------------------------------------------------
// Usage text

constexpr tools::ToolInfo Tool = {"sfl", "[OPTIONS] COMMAND LIB [ARGS...]",
                                  "Packs files into a file library and reads them back."};

const char* const UsageText =
    "Commands:\n"
    "  create LIB [FILE...]       start a new library and add the FILEs to it\n"
    "  add LIB FILE...            append the FILEs to an existing library\n"
    "  list LIB                   the member count, then name, size and data offset\n"
    "                             (counted from the start offset) of every member\n"
    "  extract LIB NAME...        write the named members to files of those names\n"
    "  extract-all LIB            write every member to a file of its name\n"
    "  check LIB                  report every inconsistency; exit 1 when there is any\n"
    "  repair LIB                 cut off the bytes an interrupted add left after the\n"
    "                             last member, saying how many first, and remove the\n"
    "                             temporary files killed runs left beside LIB\n"
    "  remove LIB NAME...         take out every member of each NAME\n"
    "  replace LIB FILE...        put each FILE in place of the first member stored\n"
    "                             under its name; the members keep their order\n"
    "\n"
    "Options:\n"
    "  -C DIR, --directory DIR    extract into DIR instead of the current directory\n"
    "  --start-offset S           the library begins S bytes into LIB (a library\n"
    "                             appended to another file); offsets count from S\n"
    "  --json                     list: print JSON for scripts\n"
    "  --force                    create: replace an existing LIB, or cut LIB at S\n"
    "                             when it is longer; extract: overwrite files\n"
    "  --dry-run                  repair: say what would be cut, change nothing\n"
    "  --no-wait                  fail at once when another run holds LIB, instead\n"
    "                             of waiting for it\n"
    "  -h, --help                 show this text\n"
    "  --version                  show the version\n"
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

// ---------------------------------------------------------------------------
// The command line

int UsageError(const std::string& line) {
    Say(line + " (see 'sfl --help')");
    return ExitUsage;
}

bool ParseOffset(const std::string& text, uint32_t* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 10) {
        return false;
    }
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (parsed > UINT32_MAX) {
        return false;
    }
    *value = uint32_t(parsed);
    return true;
}

// Fills `options`; returns -1 to go on, else the exit status of a usage error.
int ParseCommandLine(int argc, char** argv, Options* options) {
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        // The value of an option: "--name=value", "-Cvalue" or the next argument.
        auto value = [&](const std::string& name, std::string* out) {
            if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
                *out = arg.substr(name.size() + 1);
                return true;
            }
            if (arg == name) {
                if (i + 1 >= argc) {
                    return false;
                }
                *out = argv[++i];
                return true;
            }
            *out = arg.substr(name.size());
            return true;
        };
        std::string text;
        if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-h" || arg == "--help") {
            options->help = true;
        } else if (arg == "--version") {
            options->version = true;
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--force") {
            options->force = true;
        } else if (arg == "--no-wait") {
            options->noWait = true;
        } else if (arg == "--dry-run") {
            options->dryRun = true;
        } else if (arg == "--start-offset" || arg.rfind("--start-offset=", 0) == 0) {
            if (!value("--start-offset", &text)) {
                return UsageError("--start-offset needs a value");
            }
            if (!ParseOffset(text, &options->startOffset)) {
                return UsageError("--start-offset: " + Quote(text) +
                                  " is not a whole number from 0 to 4294967295");
            }
        } else if (arg == "--directory" || arg.rfind("--directory=", 0) == 0 ||
                   arg.rfind("-C", 0) == 0) {
            const std::string name = arg.rfind("-C", 0) == 0 ? "-C" : "--directory";
            if (!value(name, &text) || text.empty()) {
                return UsageError(name + " needs a folder");
            }
            options->directory = text;
            options->hasDirectory = true;
        } else {
            return UsageError("unknown option " + Quote(arg));
        }
    }
    if (options->help || options->version) {
        return -1;
    }
    if (positional.empty()) {
        return UsageError("no command given");
    }
    options->command = positional[0];
    static const std::set<std::string> commands = {
        "create", "add", "list", "extract", "extract-all", "check", "repair", "remove", "replace"};
    if (commands.count(options->command) == 0) {
        return UsageError("unknown command " + Quote(options->command));
    }
    if (positional.size() < 2) {
        return UsageError(options->command + " needs a library file");
    }
    options->library = positional[1];
    options->arguments.assign(positional.begin() + 2, positional.end());

    const std::string& command = options->command;
    const size_t count = options->arguments.size();
    static const std::map<std::string, std::string> needs = {{"add", "files to add"},
                                                             {"extract", "member names"},
                                                             {"remove", "member names"},
                                                             {"replace", "files to put in place"}};
    if (needs.count(command) != 0 && count == 0) {
        return UsageError(command + " needs " + needs.at(command));
    }
    if ((command == "list" || command == "extract-all" || command == "check" ||
         command == "repair") &&
        count > 0) {
        return UsageError(command + " takes only the library, not " + Quote(options->arguments[0]));
    }
    if (options->json && command != "list") {
        return UsageError("--json belongs to list");
    }
    if (options->hasDirectory && command != "extract" && command != "extract-all") {
        return UsageError("-C belongs to extract and extract-all");
    }
    if (options->force && command != "create" && command != "extract" && command != "extract-all") {
        return UsageError("--force belongs to create, extract and extract-all");
    }
    if (options->dryRun && command != "repair") {
        return UsageError("--dry-run belongs to repair");
    }
    return -1;
}

// ---------------------------------------------------------------------------
// list

std::string JsonString(const std::string& text) {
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
    if (std::fflush(stdout) != 0) {
        Say("cannot write the listing: " + std::string(std::strerror(errno)));
        return ExitFailure;
    }
    return ReportShortWalk(options, library, inspection) ? ExitFailure : ExitOk;
}

// ---------------------------------------------------------------------------
// extract and extract-all

std::string Shown(const Options& options, const std::string& name) {
    return Quote(options.hasDirectory ? options.directory + "/" + name : name);
}

// Writes `member` to the file `name` below the folder `root`.
bool ExtractOne(const Options& options, FileLibrary* library, int root, const LibraryMember& member,
                const std::string& name) {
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
    const UniqueFd folder(out.folder);
    std::FILE* output = fdopen(out.fd, "wb");
    if (output == nullptr) {
        close(out.fd);
        unlinkat(folder.Get(), out.leaf.c_str(), 0);
        Say("cannot extract " + Quote(name) + ": " + std::strerror(errno));
        return false;
    }
    bool copied = library->CopyMember(member, output);
    if (std::fclose(output) != 0 && copied) {
        library->LastError = LibraryError::WriteFailed;
        library->LastErrno = errno;
        copied = false;
    }
    if (copied) {
        return true;
    }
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
    if (!OpenLibrary(options, Access::Read, true, library)) {
        return false;
    }
    *inspection = Inspect(*library);
    const char* folder = options.hasDirectory ? options.directory.c_str() : ".";
    root->Reset(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root->Get() < 0) {
        Say("cannot enter " + Quote(folder) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

int Extract(const Options& options) {
    FileLibrary library;
    Inspection inspection;
    UniqueFd root;
    if (!PrepareExtraction(options, &library, &inspection, &root)) {
        return ExitFailure;
    }
    bool good = true;
    for (const std::string& name : options.arguments) {
        const std::string unsafe = UnsafeNameReason(name);
        if (!unsafe.empty()) {
            Say("refusing " + Quote(name) + ": " + unsafe);
            good = false;
            continue;
        }
        const LibraryMember* found = nullptr;
        for (const LibraryMember& member : inspection.members) {
            if (name.size() <= size_t(LibraryNameLength) && MemberName(member) == name) {
                found = &member;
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
        good = ExtractOne(options, &library, root.Get(), *found, name) && good;
    }
    return good ? ExitOk : ExitFailure;
}

int ExtractAll(const Options& options) {
    FileLibrary library;
    Inspection inspection;
    UniqueFd root;
    if (!PrepareExtraction(options, &library, &inspection, &root)) {
        return ExitFailure;
    }
    bool good = !ReportShortWalk(options, library, inspection);
    std::set<std::string> seen;
    for (const LibraryMember& member : inspection.members) {
        const std::string name = MemberName(member);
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
    FileLibrary library;
    if (!OpenLibrary(options, Access::Read, false, &library)) {
        return ExitFailure;
    }
    if (library.LastError != LibraryError::None && library.LastError != LibraryError::ShortHeader) {
        Say("cannot read " + Quote(options.library) + ": " + Reason(library));
        return ExitFailure;
    }
    const Inspection inspection = Inspect(library);
    const std::string shown = Printable(options.library);
    for (const std::string& problem : inspection.problems) {
        std::printf("%s: %s\n", shown.c_str(), problem.c_str());
    }
    for (const std::string& note : inspection.notes) {
        std::printf("%s: note: %s\n", shown.c_str(), note.c_str());
    }
    for (const StaleTemp& temp : StaleTemps(RealTarget(options.library), false)) {
        std::printf("%s: note: %s (%llu byte%s) was left by an interrupted run; 'sfl repair' "
                    "removes it\n",
                    shown.c_str(), Quote(temp.path).c_str(), temp.size, temp.size == 1 ? "" : "s");
    }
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

} // namespace

// ---------------------------------------------------------------------------
// main

int main(int argc, char** argv) {
    // Past a file size limit a write then fails with EFBIG, and every command
    // cleans up after a failed write, instead of dying where it stands.
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    const int usage = ParseCommandLine(argc, argv, &options);
    if (usage >= 0) {
        return usage;
    }
    if (options.help) {
        return tools::PrintHelp(Tool, UsageText);
    }
    if (options.version) {
        return tools::PrintVersion(Tool);
    }
    const std::string& command = options.command;
    if (command == "create") {
        return Create(options);
    }
    if (command == "add") {
        return Add(options);
    }
    if (command == "list") {
        return List(options);
    }
    if (command == "extract") {
        return Extract(options);
    }
    if (command == "extract-all") {
        return ExtractAll(options);
    }
    if (command == "repair") {
        return Repair(options);
    }
    if (command == "remove") {
        return Remove(options);
    }
    if (command == "replace") {
        return Replace(options);
    }
    return Check(options);
}
