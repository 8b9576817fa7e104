// Where sfl may write a member: the checks that keep extraction inside its
// target folder, shared with the library's fuzz target.
#pragma once

#include <string>

namespace sfl {

// Empty when `name` is a relative path that stays inside the folder it is
// written to: not empty, not absolute, no ".." part, and naming a file (not
// "", "." or a trailing "/"). Otherwise the reason it is refused.
std::string UnsafeNameReason(const std::string& name);

// Why OpenOutput gave no file.
enum class OutputStatus {
    Opened,  // fd and folder are open
    Exists,  // the file exists and overwriting was not asked for
    Refused, // see reason
};

// A file opened for a member below an extraction folder.
struct OutputFile {
    OutputStatus status = OutputStatus::Refused;
    int fd = -1;        // open for writing; the caller closes it
    int folder = -1;    // the folder that holds the file; the caller closes it
    std::string leaf;   // the file's name in `folder`
    std::string reason; // for Refused: e.g. "'link' is a symbolic link"
};

// Opens the file `name` (already found safe) below the open folder `root`
// for writing, making the folders on the way. Every part is opened relative
// to the one before it and never through a symbolic link, and the file is
// created with O_EXCL, so a folder swapped for a link meanwhile cannot lead
// the write outside `root`. An existing file is left alone unless
// `overwrite`; then it is removed first (a link itself, never its target;
// a folder is refused). `shown` is how `root` is named in reasons ("" for
// the current directory). Closes every descriptor it does not hand back.
OutputFile OpenOutput(int root, const std::string& name, bool overwrite, const std::string& shown);

// Makes `name` printable for messages and listings: bytes outside printable
// ASCII, and the backslash, become \xNN.
std::string Printable(const std::string& name);

} // namespace sfl
