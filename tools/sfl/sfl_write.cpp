// The sfl commands that write a library: create, add, repair, remove and
// replace. Each holds the library's exclusive lock for its whole run.
// Create, remove and replace build the new library in a file beside it and
// give it the library's name only when it is complete, so a failure at any
// point leaves the old file (or none) as it was; add appends in place and
// cuts a failed member off again.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tools/sfl/sfl_cli.h"
#include "tools/sfl/sfl_paths.h"

namespace sfl {

namespace {

std::string QuotedList(const std::vector<std::string>& paths, size_t from, size_t to) {
    std::string list;
    for (size_t i = from; i < to; ++i) {
        list += (list.empty() ? "" : ", ") + Quote(paths[i]);
    }
    return list;
}

// Appends every file of the command line to `library` (open, locked).
// Returns how many were added: all of them, or those before the one that
// failed (after saying why).
size_t AddSources(const Options& options, FileLibrary* library) {
    const std::string& shownLibrary = options.library;
    const std::vector<std::string>& paths = options.arguments;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::string stored = StoredName(path);
        if (stored.size() < path.size()) {
            Say("note: " + Quote(path) + " is stored as " + Quote(stored) +
                " (names hold 12 characters)");
        }
        const std::string unsafe = UnsafeNameReason(stored);
        if (!unsafe.empty()) {
            Say("note: " + Quote(stored) + " will not be extracted: " + unsafe);
        }
        if (library->SeekFile(stored.c_str())) {
            Say("note: " + Quote(shownLibrary) + " already has a member " + Quote(stored) +
                "; lookups find the earlier one");
        }
        const int fd = fileno(library->Stream);
        GuardAppend(fd, FileSizeOf(library->Stream), library->StartOffset, library->MemberCount);
        const bool added = library->AddFile(path.c_str());
        GuardAppend(-1, 0, 0, 0);
        if (!added) {
            Say("cannot add " + Quote(path) + " to " + Quote(shownLibrary) + ": " +
                Reason(*library));
            return i;
        }
    }
    return paths.size();
}

// create with a start offset: the library goes at the end of an existing file.
int CreateAppended(const Options& options) {
    const std::string& path = options.library;
    const uint32_t start = options.startOffset;
    UniqueFd host;
    if (!LockExisting(options, path, LockMode::Exclusive, &host)) {
        if (errno == ENOENT) {
            Say("cannot open " + Quote(path) + ": " + std::strerror(errno));
        }
        return ExitFailure;
    }
    struct stat info;
    if (fstat(host.Get(), &info) != 0) {
        Say("cannot open " + Quote(path) + ": " + std::strerror(errno));
        return ExitFailure;
    }
    const uint64_t length = uint64_t(info.st_size);
    if (length > start && !options.force) {
        Say(Quote(path) + " is " + std::to_string(length) + " bytes long, past the start offset " +
            std::to_string(start) +
            ": members would not follow the header; give --force to cut it at " +
            std::to_string(start));
        return ExitFailure;
    }
    if (!CheckSources(options)) {
        return ExitFailure;
    }
    const uint64_t keep = length < start ? length : start;
    FileLibrary library;
    if (length > start && truncate(path.c_str(), off_t(start)) != 0) {
        Say("cannot cut " + Quote(path) + " at " + std::to_string(start) + ": " +
            std::strerror(errno));
        return ExitFailure;
    }
    bool made = library.Open(path.c_str(), true, start);
    if (!made) {
        Say("cannot create " + Quote(path) + ": " + Reason(library));
    } else {
        made = AddSources(options, &library) == options.arguments.size();
    }
    if (!made) {
        library.Close();
        if (truncate(path.c_str(), off_t(keep)) != 0) {
            Say("cannot cut " + Quote(path) + " back to " + std::to_string(keep) +
                " bytes: " + std::strerror(errno));
        } else {
            Say("no library was made; " + Quote(path) + " is back to its first " +
                std::to_string(keep) + " bytes");
        }
        return ExitFailure;
    }
    return ExitOk;
}

// The permission bits of the existing file `path`, else those of a new file.
unsigned ModeFor(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        return unsigned(info.st_mode & 07777);
    }
    return NewFileMode();
}

} // namespace

int Create(const Options& options) {
    if (options.startOffset != 0) {
        return CreateAppended(options);
    }
    const std::string& path = options.library;
    struct stat info;
    const char* const exists = " exists; give --force to replace it";
    if (stat(path.c_str(), &info) == 0) {
        // --force replaces a library, never a device or a pipe of that name.
        OpenedFile other;
        other.kind = NotRegularKind(unsigned(info.st_mode));
        if (other.kind != nullptr) {
            SayNotOpened(path, other);
            return ExitFailure;
        }
        if (!options.force) {
            Say(Quote(path) + exists);
            return ExitFailure;
        }
    }
    if (!CheckSources(options)) {
        return ExitFailure;
    }
    const std::string target = RealTarget(path);
    TempFile temp(target);
    if (temp.Fd() < 0) {
        Say("cannot create " + Quote(path) + ": " + std::strerror(errno));
        return ExitFailure;
    }
    {
        FileLibrary library(temp.Path().c_str(), true, 0);
        if (library.Stream == nullptr || library.LastError != LibraryError::None) {
            Say("cannot create " + Quote(path) + ": " + Reason(library));
            return ExitFailure;
        }
        if (AddSources(options, &library) != options.arguments.size()) {
            Say(Quote(path) + " was not created");
            return ExitFailure;
        }
    }
    // A library being replaced is first waited for, so no run still busy
    // with it loses its work to the new file.
    UniqueFd old;
    if (options.force && !LockExisting(options, path, LockMode::Exclusive, &old) &&
        errno != ENOENT) {
        return ExitFailure;
    }
    if (!temp.Commit(ModeFor(target), options.force)) {
        if (errno == EEXIST) {
            Say(Quote(path) + exists);
        } else {
            Say("cannot create " + Quote(path) + ": " + std::strerror(errno));
        }
        return ExitFailure;
    }
    return ExitOk;
}

int Add(const Options& options) {
    FileLibrary library;
    if (!OpenLibrary(options, Access::Update, true, &library)) {
        return ExitFailure;
    }
    // Appending to a damaged library would put the member where no lookup finds it.
    if (!RequireUndamaged(options, Inspect(library), "nothing added")) {
        return ExitFailure;
    }
    if (!CheckSources(options)) {
        return ExitFailure;
    }
    const std::vector<std::string>& paths = options.arguments;
    const size_t added = AddSources(options, &library);
    if (added == paths.size()) {
        return ExitOk;
    }
    if (paths.size() > 1) {
        Say(added == 0 ? "nothing was added to " + Quote(options.library)
                       : "added to " + Quote(options.library) + ": " + QuotedList(paths, 0, added) +
                             "; not added: " + QuotedList(paths, added, paths.size()));
    }
    return ExitFailure;
}

int Repair(const Options& options) {
    FileLibrary library;
    if (!OpenLibrary(options, Access::Update, true, &library)) {
        return ExitFailure;
    }
    const Inspection inspection = Inspect(library);
    const std::string shown = Printable(options.library);
    // Under the library's lock no rewrite of it is under way, so every
    // unlocked temporary beside it is a dead run's.
    bool good = true;
    const std::vector<StaleTemp> temps = StaleTemps(RealTarget(options.library), !options.dryRun);
    for (const StaleTemp& temp : temps) {
        if (temp.removeError != 0) {
            Say("cannot remove " + Quote(temp.path) + ": " + std::strerror(temp.removeError));
            good = false;
            continue;
        }
        std::printf("%s: %s %s (%llu byte%s), left by an interrupted run\n", shown.c_str(),
                    options.dryRun ? "would remove" : "removed", Quote(temp.path).c_str(),
                    temp.size, temp.size == 1 ? "" : "s");
    }
    if (inspection.problems.empty()) {
        std::printf("%s: %u member%s, %s\n", shown.c_str(), unsigned(library.MemberCount),
                    library.MemberCount == 1 ? "" : "s",
                    temps.empty() ? "nothing to repair" : "nothing else to repair");
        return good ? ExitOk : ExitFailure;
    }
    const uint64_t tail = RepairableTail(inspection);
    if (tail == 0) {
        Say("cannot repair " + Quote(options.library) + ": " + inspection.problems[0] +
            " (only bytes after the last member can be cut off; see 'sfl check')");
        return ExitFailure;
    }
    const std::string after = inspection.members.empty()
                                  ? std::string("the header")
                                  : "member " + std::to_string(inspection.members.size()) + " " +
                                        Quote(MemberName(inspection.members.back()));
    std::printf("%s: %s %" PRIu64 " byte%s after %s, where the file then ends at %" PRIu64 "\n",
                shown.c_str(), options.dryRun ? "would cut" : "cutting", tail, tail == 1 ? "" : "s",
                after.c_str(), inspection.membersEnd);
    std::fflush(stdout);
    if (options.dryRun) {
        return ExitOk;
    }
    const int fd = fileno(library.Stream);
    if (ftruncate(fd, off_t(inspection.membersEnd)) != 0 || fsync(fd) != 0) {
        Say("cannot cut " + Quote(options.library) + ": " + std::strerror(errno));
        return ExitFailure;
    }
    std::printf("%s: %u member%s, repaired\n", shown.c_str(), unsigned(library.MemberCount),
                library.MemberCount == 1 ? "" : "s");
    return good ? ExitOk : ExitFailure;
}

} // namespace sfl
