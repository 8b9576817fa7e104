// Extraction paths: lexical checks, then the folders on the way, opened one
// by one below the extraction folder so that no part of the path is
// followed through a symbolic link.
#include "tools/sfl/sfl_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sfl {

namespace {

// Judges a member name by its text alone, then walks an accepted name from the extraction root
// down to its last part and creates the file there. Both steps cut the name with the same
// splitter, so the check and the walk see the same parts. The walk does not look for ".." itself,
// so UnsafeNameReason has to pass the name before OpenOutput gets it. One folder descriptor is
// held at a time: on success it goes to the caller with the file, on failure it is closed. Names
// are escaped before they enter OpenOutput's reasons.
std::vector<std::string> SplitParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // Runs even when `part` is empty, so there is at least one part and back() is valid: "a//b/"
    // gives "a", "", "b", "".
    parts.push_back(part);
    return parts;
}

} // namespace

std::string UnsafeNameReason(const std::string& name) {
    if (name.empty()) {
        return "the name is empty";
    }
    if (name[0] == '/') {
        return "the name is an absolute path";
    }
    const std::vector<std::string> parts = SplitParts(name);
    for (const std::string& part : parts) {
        // Only a whole part counts: "a/../b" is refused, "a..b" passes.
        if (part == "..") {
            return "the name leads out of the folder with \"..\"";
        }
    }
    const std::string& last = parts.back();
    // "dir/" ends in an empty part and is refused; empty or "." parts further up, as in "a//./b",
    // pass and OpenOutput skips them.
    if (last.empty() || last == ".") {
        return "the name is a folder, not a file";
    }
    return {};
}

namespace {

// The reason a part of the path that exists cannot be entered.
std::string Unenterable(int folder, const std::string& part, const std::string& shownPath) {
    struct stat info;
    if (fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return "'" + Printable(shownPath) + "' is a symbolic link";
        }
        if (!S_ISDIR(info.st_mode)) {
            return "'" + Printable(shownPath) + "' is not a folder";
        }
    }
    return "cannot enter '" + Printable(shownPath) + "': " + std::strerror(errno);
}

int OpenFolderBelow(int folder, const std::string& part) {
    // O_NOFOLLOW guards only the last component of a path, so `part` must be a single name without
    // a slash.
    return openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

OutputFile OpenOutput(int root, const std::string& name, bool overwrite, const std::string& shown) {
    OutputFile out;
    const std::vector<std::string> parts = SplitParts(name);
    // A duplicate, so the loop can close each folder it leaves without closing the caller's
    // `root`.
    int folder = dup(root);
    if (folder < 0) {
        out.reason = std::string("cannot open the folder: ") + std::strerror(errno);
        return out;
    }
    std::string path; // the folders entered so far, for reasons
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".") {
            continue;
        }
        path += path.empty() ? part : "/" + part;
        int next = OpenFolderBelow(folder, part);
        if (next < 0 && errno == ENOENT) {
            // EEXIST means another process made this part since the failed open; the second open
            // applies the same link and folder checks to whatever is there now.
            if (mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
                out.reason =
                    "cannot make the folder '" + Printable(path) + "': " + std::strerror(errno);
                close(folder);
                return out;
            }
            next = OpenFolderBelow(folder, part);
        }
        if (next < 0) {
            out.reason = Unenterable(folder, part, path);
            close(folder);
            return out;
        }
        close(folder);
        folder = next;
    }
    out.leaf = parts.back();
    const std::string shownFile = (shown.empty() ? "" : shown + "/") + name;
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // O_EXCL never follows a link; a rival that recreates the file between
    // the removal and the creation only costs another round.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // With O_EXCL anything already at this name, even a dangling link, gives EEXIST, so
        // success means this call made the file.
        out.fd = openat(folder, out.leaf.c_str(), flags, 0666);
        if (out.fd >= 0) {
            out.status = OutputStatus::Opened;
            out.folder = folder;
            return out;
        }
        if (errno != EEXIST) {
            out.reason = "cannot create '" + Printable(shownFile) + "': " + std::strerror(errno);
            break;
        }
        if (!overwrite) {
            out.status = OutputStatus::Exists;
            break;
        }
        struct stat info;
        if (fstatat(folder, out.leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            out.reason = "'" + Printable(shownFile) + "' is a folder";
            break;
        }
        // ENOENT is no failure: the file is already gone, which is all the next round needs.
        if (unlinkat(folder, out.leaf.c_str(), 0) != 0 && errno != ENOENT) {
            out.reason = "cannot replace '" + Printable(shownFile) + "': " + std::strerror(errno);
            break;
        }
        // Left standing if the eighth round ends here too. A later round may still succeed, so
        // `reason` counts only when the status is Refused.
        out.reason = "'" + Printable(shownFile) + "' keeps being recreated";
    }
    close(folder);
    return out;
}

std::string Printable(const std::string& name) {
    std::string text;
    // Unsigned, so byte 0xE9 prints as \xE9 and is not sign-extended to a longer number.
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

} // namespace sfl
