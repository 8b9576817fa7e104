// Where sfl may write a member: the checks that keep extraction inside its
// target folder, shared with the library's fuzz target.
#pragma once

#include <string>

namespace sfl {

// Empty when `name` is a relative path that stays inside the folder it is
// written to: not empty, not absolute, no ".." part, and naming a file (not
// "", "." or a trailing "/"). Otherwise the reason it is refused.
std::string UnsafeNameReason(const std::string& name);

// Makes the folders that `name` (already found safe) lies in, below the
// current directory, refusing any part that is a symbolic link or not a
// folder. Empty on success, else the reason.
std::string PrepareFolders(const std::string& name);

// Makes `name` printable for messages and listings: bytes outside printable
// ASCII, and the backslash, become \xNN.
std::string Printable(const std::string& name);

} // namespace sfl
