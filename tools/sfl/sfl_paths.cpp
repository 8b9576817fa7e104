// Extraction paths: lexical checks, then the folders on the way, made one by
// one so that no part of the path is followed through a symbolic link.
#include "tools/sfl/sfl_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sfl {

namespace {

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
        if (part == "..") {
            return "the name leads out of the folder with \"..\"";
        }
    }
    const std::string& last = parts.back();
    if (last.empty() || last == ".") {
        return "the name is a folder, not a file";
    }
    return {};
}

std::string PrepareFolders(const std::string& name) {
    const std::vector<std::string> parts = SplitParts(name);
    std::string path;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].empty() || parts[i] == ".") {
            continue;
        }
        path += path.empty() ? parts[i] : "/" + parts[i];
        struct stat info;
        if (lstat(path.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) {
                return "'" + Printable(path) + "' is a symbolic link";
            }
            if (!S_ISDIR(info.st_mode)) {
                return "'" + Printable(path) + "' is not a folder";
            }
            continue;
        }
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            return "cannot make the folder '" + Printable(path) + "': " + std::strerror(errno);
        }
    }
    return {};
}

std::string Printable(const std::string& name) {
    std::string text;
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
