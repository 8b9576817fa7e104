// libFuzzer target: arbitrary bytes opened as a library, walked, looked up by
// every name found and a few fixed ones, extracted (through sfl's path checks)
// into a sandbox folder, then appended to.
//
// Aborts when a failed append changed the file, a successful one did not add
// exactly one entry and its data, or anything appeared in the working folder
// besides the library, the source and the sandbox.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "library/file_library.h"
#include "tools/sfl/sfl_paths.h"

namespace {

namespace fs = std::filesystem;

const char* const LibraryPath = "lib.dat";
const char* const SourcePath = "src.bin";
const char* const SandboxPath = "sandbox";
const std::string SourceBytes = "fuzz source";

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const char* path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_library: %s\n", what);
        std::abort();
    }
}

// Nothing but our three files may exist in the working folder.
void RequireNothingOutside() {
    static const std::set<std::string> allowed = {LibraryPath, SourcePath, SandboxPath};
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        if (allowed.count(entry.path().filename().string()) == 0) {
            std::fprintf(stderr, "fuzz_library: '%s' was written outside the sandbox\n",
                         entry.path().c_str());
            std::abort();
        }
    }
}

void ExtractSafely(FileLibrary& library, const std::vector<LibraryMember>& members) {
    Require(chdir(SandboxPath) == 0, "cannot enter the sandbox");
    std::set<std::string> done;
    for (const LibraryMember& member : members) {
        const std::string name(member.entry.Name, strnlen(member.entry.Name, LibraryNameSize));
        if (name.size() > size_t(LibraryNameLength) || !done.insert(name).second ||
            !sfl::UnsafeNameReason(name).empty() || !sfl::PrepareFolders(name).empty()) {
            continue;
        }
        struct stat info;
        if (lstat(name.c_str(), &info) == 0) {
            continue;
        }
        if (member.index % 2 == 0) {
            library.ExtractFile(name.c_str());
        } else {
            library.ExtractMember(member, name.c_str());
        }
    }
    Require(chdir("..") == 0, "cannot leave the sandbox");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        std::FILE* source = std::fopen(SourcePath, "wb");
        Require(source != nullptr, "cannot write the source");
        std::fwrite(SourceBytes.data(), 1, SourceBytes.size(), source);
        std::fclose(source);
        ready = true;
    }
    fs::remove_all(SandboxPath);
    fs::create_directory(SandboxPath);
    WriteAll(LibraryPath, data, size);

    // Most inputs are read from their first byte; others try a start offset.
    uint32_t start = 0;
    if (size > 0 && (size < 7 || std::memcmp(data, LibraryMagic, 7) != 0)) {
        start = data[0] % 24;
    }
    FileLibrary library(LibraryPath, false, start);
    Require(library.Stream != nullptr, "the library did not open");

    std::vector<LibraryMember> members;
    LibraryWalk walk;
    LibraryMember member;
    library.BeginWalk(&walk);
    while (members.size() < 64 && library.NextMember(&walk, &member)) {
        Require(member.available <= member.entry.Size, "more available than the size");
        Require(member.dataPosition + member.available <= walk.fileSize, "data past the end");
        members.push_back(member);
    }
    for (const LibraryMember& found : members) {
        const std::string name(found.entry.Name, strnlen(found.entry.Name, LibraryNameSize));
        library.SeekFile(name.c_str());
    }
    for (const char* name : {"", "a", "twelve.chars", "thirteen.char"}) {
        library.SeekFile(name);
        Require(std::ftell(library.Stream) <= long(size), "a lookup left the file");
    }

    ExtractSafely(library, members);
    RequireNothingOutside();

    const uint16_t count = library.MemberCount;
    if (library.AddFile(SourcePath)) {
        Require(library.MemberCount == count + 1, "the count did not grow by one");
        Require(ReadAll(LibraryPath).size() == size + LibraryEntrySize + SourceBytes.size(),
                "the file did not grow by one member");
    } else {
        Require(library.MemberCount == count, "a failed append changed the count");
        Require(ReadAll(LibraryPath) == std::string(reinterpret_cast<const char*>(data), size),
                "a failed append changed the file");
    }
    return 0;
}
