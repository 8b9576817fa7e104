// sfl: builds, lists, extracts and checks file libraries.
//
// Sections: usage text and messages; the command line; opening a library;
// create and add; list; extract and extract-all; check; main.
//
// Exit status: 0 success, 1 failure, 2 usage error. Every error is one line
// on stderr that names the file and the reason.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "library/file_library.h"
#include "tools/sfl/sfl_check.h"
#include "tools/sfl/sfl_paths.h"
#include "tools/tool_info.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// ---------------------------------------------------------------------------
// Usage text and messages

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
    "\n"
    "Options:\n"
    "  -C DIR, --directory DIR    extract into DIR instead of the current directory\n"
    "  --start-offset S           the library begins S bytes into LIB (a library\n"
    "                             appended to another file); offsets count from S\n"
    "  --json                     list: print JSON for scripts\n"
    "  --force                    create: replace an existing LIB, or cut LIB at S\n"
    "                             when it is longer; extract: overwrite files\n"
    "  -h, --help                 show this text\n"
    "  --version                  show the version\n"
    "\n"
    "A member is stored under the first 12 characters of the path as given,\n"
    "directory part included; lookups match the whole stored name exactly.\n"
    "Extraction stays inside its folder: absolute names and names with \"..\" are\n"
    "refused, symbolic links on the way are not followed, and existing files are\n"
    "kept unless --force is given.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

void Say(const std::string& line) {
    std::fprintf(stderr, "sfl: %s\n", line.c_str());
}

int UsageError(const std::string& line) {
    Say(line + " (see 'sfl --help')");
    return ExitUsage;
}

std::string Quote(const std::string& path) {
    return "'" + sfl::Printable(path) + "'";
}

std::string Reason(const FileLibrary& library) {
    if (library.LastErrno != 0) {
        return std::strerror(library.LastErrno);
    }
    return LibraryErrorText(library.LastError);
}

// ---------------------------------------------------------------------------
// The command line

struct Options {
    std::string command;
    std::string library;
    std::vector<std::string> arguments;
    uint32_t startOffset = 0;
    std::string directory;
    bool hasDirectory = false;
    bool json = false;
    bool force = false;
    bool help = false;
    bool version = false;
};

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
    static const std::set<std::string> commands = {"create",  "add",         "list",
                                                   "extract", "extract-all", "check"};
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
    if ((command == "add" || command == "extract") && count == 0) {
        return UsageError(command +
                          (command == "add" ? " needs files to add" : " needs member names"));
    }
    if ((command == "list" || command == "extract-all" || command == "check") && count > 0) {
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
    return -1;
}

// ---------------------------------------------------------------------------
// Opening a library

enum class Access { Read, Update };

// Opens `options.library`; with `requireLibrary` also refuses files whose
// header is short or whose magic is not a library's.
bool OpenLibrary(const Options& options, Access access, bool requireLibrary, FileLibrary* library) {
    if (access == Access::Read) {
        library->OpenReadOnly(options.library.c_str(), options.startOffset);
    } else {
        library->Open(options.library.c_str(), false, options.startOffset);
    }
    if (library->Stream == nullptr) {
        Say("cannot open " + Quote(options.library) + ": " + Reason(*library));
        return false;
    }
    if (!requireLibrary) {
        return true;
    }
    if (library->LastError == LibraryError::ShortHeader) {
        Say(Quote(options.library) + " is too short for a library header at offset " +
            std::to_string(options.startOffset));
        return false;
    }
    if (library->LastError != LibraryError::None) {
        Say("cannot read " + Quote(options.library) + ": " + Reason(*library));
        return false;
    }
    if (std::memcmp(library->Magic, LibraryMagic, sizeof library->Magic) != 0) {
        Say(Quote(options.library) + " is not a file library: bad magic at offset " +
            std::to_string(options.startOffset) +
            (options.startOffset == 0 ? "" : " (is the start offset right?)"));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// create and add

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Checks every file before the library is touched: each must be a readable
// regular file and not the library itself.
bool CheckSources(const Options& options) {
    struct stat libraryInfo;
    const bool libraryExists = stat(options.library.c_str(), &libraryInfo) == 0;
    bool good = true;
    for (const std::string& path : options.arguments) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            Say("cannot open " + Quote(path) + ": " + std::strerror(errno));
            good = false;
        } else if (!S_ISREG(info.st_mode)) {
            Say("cannot add " + Quote(path) + ": not a regular file");
            good = false;
        } else if (libraryExists && SameFile(info, libraryInfo)) {
            Say("cannot add " + Quote(path) + ": it is the library itself");
            good = false;
        } else if (access(path.c_str(), R_OK) != 0) {
            Say("cannot open " + Quote(path) + ": " + std::strerror(errno));
            good = false;
        }
    }
    return good;
}

int AddSources(const Options& options, FileLibrary* library) {
    for (const std::string& path : options.arguments) {
        LibraryEntry entry;
        const std::string stored(entry.Name, MakeEntryName(path.c_str(), &entry)
                                                 ? size_t(LibraryNameLength)
                                                 : path.size());
        if (stored.size() < path.size()) {
            Say("note: " + Quote(path) + " is stored as " + Quote(stored) +
                " (names hold 12 characters)");
        }
        const std::string unsafe = sfl::UnsafeNameReason(stored);
        if (!unsafe.empty()) {
            Say("note: " + Quote(stored) + " will not be extracted: " + unsafe);
        }
        if (library->SeekFile(stored.c_str())) {
            Say("note: " + Quote(options.library) + " already has a member " + Quote(stored) +
                "; lookups find the earlier one");
        }
        if (!library->AddFile(path.c_str())) {
            Say("cannot add " + Quote(path) + " to " + Quote(options.library) + ": " +
                Reason(*library));
            return ExitFailure;
        }
    }
    return ExitOk;
}

int Create(const Options& options) {
    const char* path = options.library.c_str();
    const uint32_t start = options.startOffset;
    struct stat info;
    const bool exists = stat(path, &info) == 0;
    if (start == 0 && exists && !options.force) {
        Say(Quote(options.library) + " exists; give --force to replace it");
        return ExitFailure;
    }
    if (start != 0) {
        // The library is appended to another file, which must exist.
        if (!exists) {
            Say("cannot open " + Quote(options.library) + ": " + std::strerror(errno));
            return ExitFailure;
        }
        if (uint64_t(info.st_size) > start) {
            if (!options.force) {
                Say(Quote(options.library) + " is " + std::to_string(info.st_size) +
                    " bytes long, past the start offset " + std::to_string(start) +
                    ": members would not follow the header; give --force to cut it at " +
                    std::to_string(start));
                return ExitFailure;
            }
        }
    }
    if (!CheckSources(options)) {
        return ExitFailure;
    }
    if (start != 0 && uint64_t(info.st_size) > start && truncate(path, off_t(start)) != 0) {
        Say("cannot cut " + Quote(options.library) + " at " + std::to_string(start) + ": " +
            std::strerror(errno));
        return ExitFailure;
    }
    FileLibrary library(path, true, start);
    if (library.Stream == nullptr || library.LastError != LibraryError::None) {
        Say("cannot create " + Quote(options.library) + ": " + Reason(library));
        return ExitFailure;
    }
    return AddSources(options, &library);
}

int Add(const Options& options) {
    FileLibrary library;
    if (!OpenLibrary(options, Access::Update, true, &library)) {
        return ExitFailure;
    }
    // Appending to a damaged library would put the member where no lookup finds it.
    const sfl::Inspection inspection = sfl::Inspect(library);
    if (!inspection.problems.empty()) {
        Say(Quote(options.library) + " is damaged: " + inspection.problems[0] +
            "; nothing added (see 'sfl check')");
        return ExitFailure;
    }
    if (!CheckSources(options)) {
        return ExitFailure;
    }
    return AddSources(options, &library);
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
                     const sfl::Inspection& inspection) {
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
    const sfl::Inspection inspection = sfl::Inspect(library);
    const bool complete = inspection.end == WalkEnd::Counted;
    if (options.json) {
        std::printf("{\n  \"library\": %s,\n  \"startOffset\": %" PRIu32
                    ",\n  \"memberCount\": %u,\n  \"complete\": %s,\n  \"members\": [",
                    JsonString(options.library).c_str(), options.startOffset,
                    unsigned(library.MemberCount), complete ? "true" : "false");
        const char* separator = "\n";
        for (const LibraryMember& member : inspection.members) {
            std::printf("%s    {\"name\": %s, \"size\": %" PRIu32 ", \"offset\": %" PRIu32 "}",
                        separator, JsonString(sfl::MemberName(member)).c_str(), member.entry.Size,
                        member.entry.DataOffset);
            separator = ",\n";
        }
        std::printf("%s]\n}\n", inspection.members.empty() ? "" : "\n  ");
    } else {
        std::printf("%s: %u member%s\n", sfl::Printable(options.library).c_str(),
                    unsigned(library.MemberCount), library.MemberCount == 1 ? "" : "s");
        for (const LibraryMember& member : inspection.members) {
            std::printf("%-12s %10" PRIu32 " %10" PRIu32 "\n",
                        sfl::Printable(sfl::MemberName(member)).c_str(), member.entry.Size,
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

// Writes `member` to the file `name` below the current directory.
bool ExtractOne(const Options& options, FileLibrary* library, const LibraryMember& member,
                const std::string& name) {
    const std::string folders = sfl::PrepareFolders(name);
    if (!folders.empty()) {
        Say("cannot extract " + Quote(name) + ": " + folders);
        return false;
    }
    struct stat info;
    if (lstat(name.c_str(), &info) == 0) {
        if (!options.force) {
            Say(Shown(options, name) + " exists; give --force to overwrite it");
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            Say("cannot extract " + Quote(name) + ": " + Shown(options, name) + " is a folder");
            return false;
        }
        // Replace a link rather than write through it.
        if (unlink(name.c_str()) != 0) {
            Say("cannot replace " + Shown(options, name) + ": " + std::strerror(errno));
            return false;
        }
    }
    if (library->ExtractMember(member, name.c_str())) {
        return true;
    }
    if (library->LastError == LibraryError::Truncated) {
        Say(Quote(name) + " is cut short by the end of " + Quote(options.library) + ": wrote " +
            std::to_string(member.available) + " of " + std::to_string(member.entry.Size) +
            " bytes");
    } else {
        Say("cannot extract " + Quote(name) + " to " + Shown(options, name) + ": " +
            Reason(*library));
    }
    return false;
}

// Opens the library for reading, walks it and enters the target folder.
bool PrepareExtraction(const Options& options, FileLibrary* library, sfl::Inspection* inspection) {
    if (!OpenLibrary(options, Access::Read, true, library)) {
        return false;
    }
    *inspection = sfl::Inspect(*library);
    if (options.hasDirectory && chdir(options.directory.c_str()) != 0) {
        Say("cannot enter " + Quote(options.directory) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

int Extract(const Options& options) {
    FileLibrary library;
    sfl::Inspection inspection;
    if (!PrepareExtraction(options, &library, &inspection)) {
        return ExitFailure;
    }
    bool good = true;
    for (const std::string& name : options.arguments) {
        const std::string unsafe = sfl::UnsafeNameReason(name);
        if (!unsafe.empty()) {
            Say("refusing " + Quote(name) + ": " + unsafe);
            good = false;
            continue;
        }
        const LibraryMember* found = nullptr;
        for (const LibraryMember& member : inspection.members) {
            if (name.size() <= size_t(LibraryNameLength) && sfl::MemberName(member) == name) {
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
        good = ExtractOne(options, &library, *found, name) && good;
    }
    return good ? ExitOk : ExitFailure;
}

int ExtractAll(const Options& options) {
    FileLibrary library;
    sfl::Inspection inspection;
    if (!PrepareExtraction(options, &library, &inspection)) {
        return ExitFailure;
    }
    bool good = !ReportShortWalk(options, library, inspection);
    std::set<std::string> seen;
    for (const LibraryMember& member : inspection.members) {
        const std::string name = sfl::MemberName(member);
        const std::string label = "member " + std::to_string(member.index + 1) + " " + Quote(name);
        if (name.size() > size_t(LibraryNameLength)) {
            Say("skipping " + label + ": its name has no NUL");
            good = false;
            continue;
        }
        const std::string unsafe = sfl::UnsafeNameReason(name);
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
        good = ExtractOne(options, &library, member, name) && good;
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
    const sfl::Inspection inspection = sfl::Inspect(library);
    const std::string shown = sfl::Printable(options.library);
    for (const std::string& problem : inspection.problems) {
        std::printf("%s: %s\n", shown.c_str(), problem.c_str());
    }
    for (const std::string& note : inspection.notes) {
        std::printf("%s: note: %s\n", shown.c_str(), note.c_str());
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
    return Check(options);
}
