// A full walk of a library that notes every inconsistency: what `sfl check`
// prints, and what keeps `sfl add` from appending to a damaged library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/file_library.h"

namespace sfl {

struct Inspection {
    bool headerComplete = false;
    bool magicMatches = false;
    WalkEnd end = WalkEnd::Running;     // Counted when every counted member was read
    std::vector<LibraryMember> members; // in file order, as far as the walk went
    std::vector<std::string> problems;  // inconsistencies, one sentence each
    std::vector<std::string> notes;     // legal but worth knowing (duplicate names)
    uint64_t fileSize = 0;              // length of the file when walked
    uint64_t membersEnd = 0;            // absolute offset where the walk ended
};

// The length of the torn tail after the last counted member (what an
// interrupted append leaves) when that is the library's only problem, so
// that cutting it at `membersEnd` mends the library; 0 otherwise.
uint64_t RepairableTail(const Inspection& inspection);

// The stored name up to its NUL (all 13 bytes when it has none).
std::string MemberName(const LibraryMember& member);

// Walks `library` (open, header read) from its first member to where a walk
// ends, checking the header, every entry and what lies after the last member.
Inspection Inspect(FileLibrary& library);

} // namespace sfl
