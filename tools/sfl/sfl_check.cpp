// The checks of `sfl check`: header, names, offsets, sizes, the count against
// the file, and bytes after the last member.
#include "tools/sfl/sfl_check.h"

#include <cstring>
#include <map>

#include "tools/sfl/sfl_paths.h"

namespace sfl {

// Walks a library member by member and collects what is inconsistent as sentences in an
// Inspection, without printing or changing anything. Inspect checks the header first, then runs
// CheckName and CheckPlace on each member the walk yields, and finally judges how the walk ended
// against the header's count and the file's length. Inconsistencies go to `problems`, while
// duplicate names go to `notes`. RepairableTail works from a finished Inspection alone and does
// not touch the library again.
std::string MemberName(const LibraryMember& member) {
    return std::string(member.entry.Name, strnlen(member.entry.Name, LibraryNameSize));
}

namespace {

// Members are numbered from 1 in messages although `index` starts at 0. The name goes through
// Printable because a damaged entry can hold arbitrary bytes.
std::string Label(const LibraryMember& member) {
    return "member " + std::to_string(member.index + 1) + " '" + Printable(MemberName(member)) +
           "'";
}

void CheckName(const LibraryMember& member, Inspection* result) {
    const size_t length = strnlen(member.entry.Name, LibraryNameSize);
    // strnlen returns the full size when it meets no NUL, and there is then no padding left to
    // check.
    if (length == size_t(LibraryNameSize)) {
        result->problems.push_back(Label(member) + ": the name has no NUL in its 13 bytes");
        return;
    }
    // Starts at the NUL itself and stops at the first stray byte, so a name yields at most one
    // problem.
    for (size_t i = length; i < size_t(LibraryNameSize); ++i) {
        if (member.entry.Name[i] != '\0') {
            result->problems.push_back(Label(member) + ": bytes after the name's NUL are not NUL");
            return;
        }
    }
}

void CheckPlace(const FileLibrary& library, const LibraryMember& member, Inspection* result) {
    // Stored offsets count from the library's start, whereas dataPosition counts from the file's.
    // With StartOffset 100 and dataPosition 150 the entry should say 50; a stored 60 is reported
    // as skipping 10 bytes.
    const uint64_t expected = member.dataPosition - library.StartOffset;
    if (member.entry.DataOffset < expected) {
        result->problems.push_back(
            Label(member) + ": data offset " + std::to_string(member.entry.DataOffset) +
            ", expected " + std::to_string(expected) + ": the next member overlaps this one");
    } else if (member.entry.DataOffset > expected) {
        result->problems.push_back(Label(member) + ": data offset " +
                                   std::to_string(member.entry.DataOffset) + ", expected " +
                                   std::to_string(expected) + ": the walk skips " +
                                   std::to_string(member.entry.DataOffset - expected) + " bytes");
    }
    // Checked apart from the offset, so one member can be reported for both.
    if (member.available < member.entry.Size) {
        result->problems.push_back(Label(member) + ": " + std::to_string(member.entry.Size) +
                                   " bytes long but the file ends after " +
                                   std::to_string(member.available));
    }
}

} // namespace

Inspection Inspect(FileLibrary& library) {
    Inspection result;
    result.headerComplete = library.LastError != LibraryError::ShortHeader;
    // Without a complete header there is no member count to walk by, so the other fields keep
    // their defaults.
    if (!result.headerComplete) {
        result.problems.push_back("the file is too short for a library header (10 bytes)");
        return result;
    }
    result.magicMatches = std::memcmp(library.Magic, LibraryMagic, sizeof library.Magic) == 0;
    // A wrong magic is noted but does not stop the walk, so the members are still listed and
    // checked.
    if (!result.magicMatches) {
        result.problems.push_back("bad magic '" +
                                  Printable(std::string(library.Magic, sizeof library.Magic)) +
                                  "', expected 'trvSFLb\\x1A' (is the start offset right?)");
    }

    std::map<std::string, uint32_t> firstOfName;
    LibraryWalk walk;
    LibraryMember member;
    library.BeginWalk(&walk);
    while (library.NextMember(&walk, &member)) {
        result.members.push_back(member);
        CheckName(member, &result);
        CheckPlace(library, member, &result);
        // emplace leaves an existing entry alone, so a third member of the same name is also
        // compared with the first, not the second.
        const auto [first, isNew] = firstOfName.emplace(MemberName(member), member.index);
        if (!isNew) {
            result.notes.push_back(Label(member) + " has the name of member " +
                                   std::to_string(first->second + 1) +
                                   ", which lookups find first");
        }
    }
    const size_t found = result.members.size();
    result.end = walk.end;
    result.fileSize = walk.fileSize;
    result.membersEnd = walk.next;
    if (walk.end == WalkEnd::NoProgress && found == library.MemberCount) {
        result.end = WalkEnd::Counted;
    }
    // Tests the walk's own ending, not result.end, which may have been changed just above.
    switch (walk.end) {
    case WalkEnd::EndOfFile:
        result.problems.push_back("the header counts " + std::to_string(library.MemberCount) +
                                  " members but the file ends after " + std::to_string(found));
        break;
    case WalkEnd::NoProgress:
        // `found` is also the 1-based number of the last member read. With 5 counted and 3 found,
        // the message names member 3 and 2 members never reached.
        if (found < library.MemberCount) {
            result.problems.push_back(
                "member " + std::to_string(found) + " leads the walk back to an earlier place; " +
                std::to_string(library.MemberCount - found) + " counted members are never reached");
        }
        break;
    case WalkEnd::ReadError:
        result.problems.push_back("read error during the walk");
        break;
    case WalkEnd::Counted:
    case WalkEnd::Running:
        // Equal values mean that the file ends exactly where the walk did, and nothing is
        // reported.
        if (walk.fileSize > walk.next) {
            result.problems.push_back(
                std::to_string(walk.fileSize - walk.next) +
                " bytes after the last member: a member added now would not be found");
        }
        break;
    }
    return result;
}

uint64_t RepairableTail(const Inspection& inspection) {
    if (!inspection.headerComplete || !inspection.magicMatches ||
        inspection.end != WalkEnd::Counted || inspection.problems.size() != 1 ||
        inspection.fileSize <= inspection.membersEnd) {
        return 0;
    }
    return inspection.fileSize - inspection.membersEnd;
}

} // namespace sfl
