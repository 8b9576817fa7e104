// Writing the asset maker's files: the picture library packed in memory in
// the file library's format, and output files that are written beside their
// places and moved there together at the end, so that a run that fails (a
// full disk, a bad art file) leaves the old outputs as they were and nothing
// beside them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assets {

struct RawMember {
    std::string name;             // member name, at most 12 characters
    std::vector<uint16_t> pixels; // stored little-endian
};

// The bytes of a file library holding `members` in order, exactly as
// FileLibrary::AddFile would write them. Throws std::runtime_error for a name
// the library cannot hold (empty, longer than 12 characters, or with a '/').
std::vector<uint8_t> PackLibrary(const std::vector<RawMember>& members);

// A set of files to replace. Used by one thread.
class OutputFiles {
public:
    OutputFiles() = default;
    // Removes every written file that was not moved to its place.
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Writes `bytes` into a new file beside `path` (whose folder must exist).
    // Throws std::runtime_error naming `path` and the reason; nothing of the
    // failed file stays.
    void Add(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

    // Moves the files to their places in the order added, each in one step.
    // Throws std::runtime_error naming the file that could not be replaced.
    void Commit();

private:
    struct Pending {
        std::filesystem::path written, target;
    };
    std::vector<Pending> pending_;
};

// Replaces the file `path` with `bytes` in one step. Throws std::runtime_error
// naming `path` on failure, leaving the old file as it was.
void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The pixels as little-endian bytes, whatever the host's byte order.
std::vector<uint8_t> LittleEndianBytes(const std::vector<uint16_t>& pixels);

} // namespace assets
