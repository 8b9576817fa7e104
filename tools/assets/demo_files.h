// Writing the demo folder's files: the picture library packed through
// FileLibrary, and whole files replaced in one step (written beside their
// place, then renamed), so an interrupted run never leaves a half file.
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

// Packs `members`, in order, into the library file `path` (replacing it).
// Throws std::runtime_error naming the file and the library's reason.
void WriteLibrary(const std::filesystem::path& path, const std::vector<RawMember>& members);

// Replaces the file `path` with `bytes`. Throws std::runtime_error on failure.
void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// The pixels as little-endian bytes, whatever the host's byte order.
std::vector<uint8_t> LittleEndianBytes(const std::vector<uint16_t>& pixels);

} // namespace assets
