// Finding the show's data and making the private copy.
#include "tools/capture/data_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "demo/data_files.h"
#include "tools/capture/cleanup.h"

namespace fs = std::filesystem;

namespace capture {

namespace {

// The error_code overloads turn a missing or unreadable folder into false instead of an exception.
// Both names must be regular files, reached directly or through a symlink.
bool HoldsData(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / MusicFileName, ec) &&
           fs::is_regular_file(folder / DataFileName, ec);
}

} // namespace

// Resolves fromBin against the running executable's own folder, so the result does not depend on
// the current folder. For example, /usr/bin/tool with ../share/demo gives /usr/share/demo. An
// empty result means the executable's path could not be read, and Find then skips this candidate.
std::string InstalledDataFolder(const char* fromBin) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) {
        return {};
    }
    return (self.parent_path() / fromBin).lexically_normal().string();
}

// Tries the given folder, then the current one, then the installed one. A given folder without the
// data fails at once, with no fallback to the others.
bool DataFolder::Find(const std::string& given, const std::string& installed) {
    fs::path chosen;
    if (!given.empty()) {
        if (!HoldsData(given)) {
            std::fprintf(stderr,
                         "sandglass-capture: '%s' does not hold %s and %s; give the demo folder "
                         "with --data DIR\n",
                         given.c_str(), MusicFileName, DataFileName);
            return false;
        }
        chosen = given;
    } else if (HoldsData(".")) {
        chosen = ".";
    } else if (!installed.empty() && HoldsData(installed)) {
        chosen = installed;
    } else {
        std::error_code ec;
        const std::string here = fs::current_path(ec).string();
        std::fprintf(stderr,
                     "sandglass-capture: no %s and %s in the current folder ('%s') nor in the "
                     "installed demo folder ('%s'); give the demo folder with --data DIR\n",
                     MusicFileName, DataFileName, here.c_str(),
                     installed.empty() ? "unknown" : installed.c_str());
        return false;
    }
    // Only the data file has to be writable for the folder to be used in place; otherwise the show
    // runs in a private copy.
    if (access((chosen / DataFileName).c_str(), R_OK | W_OK) == 0) {
        folder_ = chosen.string();
        return true;
    }
    return UseCopyOf(chosen.string());
}

bool DataFolder::UseCopyOf(const std::string& folder) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(tmp && *tmp ? tmp : "/tmp") / "sandglass-capture-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern itself, so pattern names the real folder
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "sandglass-capture: cannot make a private copy of '%s': %s\n",
                     folder.c_str(), std::strerror(errno));
        return false;
    }
    copy_ = pattern;
    cleanup::AddTree(copy_);
    for (const char* name : {MusicFileName, DataFileName}) {
        std::error_code ec;
        const fs::path to = fs::path(copy_) / name;
        fs::copy_file(fs::path(folder) / name, to, ec);
        if (!ec) {
            // copy_file carries the source's permission bits over, so a 0444 original would stay
            // read-only; adding owner read and write makes it 0644.
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, ec);
        }
        if (ec) {
            std::fprintf(stderr, "sandglass-capture: cannot copy '%s' into '%s': %s\n",
                         (fs::path(folder) / name).c_str(), copy_.c_str(), ec.message().c_str());
            RemoveCopy();
            return false;
        }
    }
    folder_ = copy_;
    return true;
}

// Does nothing without a copy, so every exit path may call it, even twice.
void DataFolder::RemoveCopy() {
    if (!copy_.empty()) {
        std::error_code ec;
        fs::remove_all(copy_, ec);
        // Forgotten only after the removal, so a signal in between still finds the tree listed,
        // and before the clear, because Forget matches by path.
        cleanup::Forget(copy_);
        copy_.clear();
    }
}

} // namespace capture
