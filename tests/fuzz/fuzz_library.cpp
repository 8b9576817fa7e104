// libFuzzer target: arbitrary bytes opened as a library (for update and
// read-only), walked, looked up by every name found and a few fixed ones,
// extracted (through sfl's path checks) into a sandbox folder, appended to;
// and the same bytes used as a member of new libraries, made alone and at
// the end of another file, that must read back unchanged.
//
// Each fuzzer process works in a folder of its own below the system's
// temporary folder (removed at its end), so parallel jobs never share files.
// Aborts when a failed append changed the file, a successful one did not add
// exactly one entry and its data, a read-only handle wrote, a new library
// does not give back what went in, or anything appeared in the working
// folder besides the files named below.
#include <fcntl.h>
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
#include "tests/library/file_size_cap.h"
#include "tools/sfl/sfl_paths.h"

namespace {

namespace fs = std::filesystem;

const char* const LibraryPath = "lib.dat";
const char* const SourcePath = "src.bin";
const char* const SandboxPath = "sandbox";
const char* const NewPath = "new.dat";
const char* const HostPath = "host.bin";
const std::string SourceBytes = "fuzz source";

fs::path WorkFolder;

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

// Nothing but our files may exist in the working folder.
void RequireNothingOutside() {
    static const std::set<std::string> allowed = {LibraryPath, SourcePath, SandboxPath, NewPath,
                                                  HostPath};
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        if (allowed.count(entry.path().filename().string()) == 0) {
            std::fprintf(stderr, "fuzz_library: '%s' was written outside the sandbox\n",
                         entry.path().c_str());
            std::abort();
        }
    }
}

void RemoveWorkFolder() {
    std::error_code ignored;
    fs::current_path(WorkFolder.parent_path(), ignored);
    fs::remove_all(WorkFolder, ignored);
}

std::string NameOf(const LibraryMember& member) {
    return std::string(member.entry.Name, strnlen(member.entry.Name, LibraryNameSize));
}

void ExtractSafely(FileLibrary& library, const std::vector<LibraryMember>& members) {
    const int root = open(SandboxPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Require(root >= 0, "cannot open the sandbox");
    std::set<std::string> done;
    for (const LibraryMember& member : members) {
        const std::string name = NameOf(member);
        if (name.size() > size_t(LibraryNameLength) || !done.insert(name).second ||
            !sfl::UnsafeNameReason(name).empty()) {
            continue;
        }
        const sfl::OutputFile out = sfl::OpenOutput(root, name, member.index % 3 == 0, "sandbox");
        if (out.status != sfl::OutputStatus::Opened) {
            continue;
        }
        std::FILE* output = fdopen(out.fd, "wb");
        Require(output != nullptr, "fdopen failed");
        const bool copied = library.CopyMember(member, output);
        std::fclose(output);
        struct stat info;
        Require(fstatat(out.folder, out.leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0,
                "the extracted file is not where it was opened");
        Require(!copied || uint64_t(info.st_size) == member.entry.Size,
                "a copied member has the wrong size");
        Require(copied || library.LastError == LibraryError::Truncated ||
                    library.LastError == LibraryError::ReadFailed,
                "an extraction failed for no reason");
        close(out.folder);
    }
    close(root);
    // The library's own path-based extraction, from a fresh folder in the sandbox.
    Require(chdir(SandboxPath) == 0 && mkdir("by-name", 0777) == 0 && chdir("by-name") == 0,
            "cannot enter the sandbox");
    for (const LibraryMember& member : members) {
        const std::string name = NameOf(member);
        struct stat info;
        if (name.size() > size_t(LibraryNameLength) || !sfl::UnsafeNameReason(name).empty() ||
            name.find('/') != std::string::npos || lstat(name.c_str(), &info) == 0) {
            continue;
        }
        if (member.index % 2 == 0) {
            library.ExtractFile(name.c_str());
        } else {
            library.ExtractMember(member, name.c_str());
        }
    }
    // A folder that does not exist here cannot take the output.
    LibraryMember missing = members.empty() ? LibraryMember{} : members[0];
    Require(!library.ExtractMember(missing, "no/such/folder/x"), "wrote into no folder");
    Require(library.LastError == LibraryError::OutputOpenFailed, "wrong error for no folder");
    Require(chdir("../..") == 0, "cannot leave the sandbox");
}

// The input as the only member of a new library at `start` in `path`.
void RoundTrip(const char* path, uint32_t start, const std::string& input) {
    {
        FileLibrary created(path, true, start);
        Require(created.Stream != nullptr && created.LastError == LibraryError::None,
                "a new library did not open");
        Require(created.AddFile(LibraryPath), "the input was not added");
        Require(!created.AddFile("no-such-file"), "a missing source was added");
        Require(created.LastError == LibraryError::SourceOpenFailed, "wrong error, missing source");
        Require(!created.AddFile(SandboxPath), "a folder was added");
        Require(created.MemberCount == 1, "a failed add changed the count");
    }
    FileLibrary reader;
    Require(reader.OpenReadOnly(path, start), "the new library did not read");
    Require(reader.SeekFile(LibraryPath), "the member was not found");
    std::string back(input.size(), '\0');
    Require(std::fread(back.data(), 1, back.size(), reader.Stream) == back.size() && back == input,
            "the member did not read back unchanged");
    Require(!reader.AddFile(SourcePath) && reader.LastError == LibraryError::WriteFailed,
            "a read-only handle appended");
}

// The input added and extracted with the disk filling up halfway.
void FullDisk(const std::string& input) {
    if (input.size() < 2) {
        return;
    }
    FileLibrary library(NewPath, true, 0);
    Require(library.AddFile(SourcePath), "the source was not added");
    const uint64_t before = FileSizeOf(library.Stream);
    {
        testlib::FileSizeCap cap(rlim_t(before + LibraryEntrySize + input.size() / 2));
        Require(!library.AddFile(LibraryPath), "an append past the cap succeeded");
    }
    Require(library.LastError == LibraryError::WriteFailed, "wrong error for a full disk");
    Require(FileSizeOf(library.Stream) == before && library.MemberCount == 1,
            "a failed append left bytes behind");
    Require(library.AddFile(LibraryPath), "the input was not added");
    LibraryWalk walk;
    LibraryMember member;
    library.BeginWalk(&walk);
    Require(library.NextMember(&walk, &member) && library.NextMember(&walk, &member),
            "the input's member is missing");
    const std::string output = std::string(SandboxPath) + "/full";
    {
        testlib::FileSizeCap cap(rlim_t(input.size() / 2));
        Require(!library.ExtractMember(member, output.c_str()), "an extraction past the cap");
    }
    Require(library.LastError == LibraryError::WriteFailed, "wrong error for a full output");
    struct stat info;
    Require(lstat(output.c_str(), &info) != 0, "a half-written output was left");
}

// Handles with no file, and the error texts.
void ExerciseErrors() {
    FileLibrary none;
    LibraryMember member{};
    LibraryWalk walk;
    Require(!none.SeekFile("a") && none.LastError == LibraryError::NotOpen, "NotOpen seek");
    Require(!none.AddFile(SourcePath) && none.LastError == LibraryError::NotOpen, "NotOpen add");
    Require(!none.ExtractMember(member, "x") && !none.CopyMember(member, stdout),
            "NotOpen extract");
    Require(!none.ReadHeader(), "NotOpen header");
    none.BeginWalk(&walk);
    Require(!none.NextMember(&walk, &member), "a walk without a file");
    Require(!none.Open("no/such/library", false, 0) && !none.OpenReadOnly("no/such/library", 0),
            "a missing library opened");
    Require(!none.Open("no/such/library", true, 0), "a library was made in no folder");
    for (int error = 0; error <= int(LibraryError::WriteFailed) + 1; ++error) {
        Require(std::strlen(LibraryErrorText(LibraryError(error))) > 0, "an error without text");
    }
    // A kernel file that ends long before the length it reports.
    FileLibrary library(NewPath, true, 0);
    if (!library.AddFile("/sys/devices/system/cpu/online")) {
        Require(library.LastError == LibraryError::SourceShort ||
                    library.LastError == LibraryError::SourceOpenFailed,
                "a short source failed for another reason");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "fuzz_library.XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "cannot make a working folder");
    WorkFolder = pattern;
    fs::current_path(WorkFolder);
    std::atexit(RemoveWorkFolder);
    std::FILE* source = std::fopen(SourcePath, "wb");
    Require(source != nullptr, "cannot write the source");
    std::fwrite(SourceBytes.data(), 1, SourceBytes.size(), source);
    std::fclose(source);
    ExerciseErrors();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fs::remove_all(SandboxPath);
    fs::create_directory(SandboxPath);
    WriteAll(LibraryPath, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);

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
        library.SeekFile(NameOf(found).c_str());
    }
    for (const char* name : {"", "a", "twelve.chars", "thirteen.char"}) {
        library.SeekFile(name);
        Require(std::ftell(library.Stream) <= long(size), "a lookup left the file");
    }

    ExtractSafely(library, members);
    RequireNothingOutside();

    // Read-only handles see the same and never write.
    {
        FileLibrary reader;
        reader.OpenReadOnly(LibraryPath, start);
        Require(reader.Stream != nullptr, "the library did not open read-only");
        Require(reader.MemberCount == library.MemberCount, "read-only header differs");
        if (!members.empty()) {
            Require(reader.SeekFile(NameOf(members[0]).c_str()) || members[0].entry.Name[12] != 0,
                    "read-only lookup missed the first member");
        }
        Require(!reader.AddFile(SourcePath), "a read-only handle appended");
        Require(ReadAll(LibraryPath) == input, "a read-only handle changed the file");
    }

    const uint16_t count = library.MemberCount;
    if (library.AddFile(SourcePath)) {
        Require(library.MemberCount == count + 1, "the count did not grow by one");
        Require(ReadAll(LibraryPath).size() == size + LibraryEntrySize + SourceBytes.size(),
                "the file did not grow by one member");
        Require(library.ReadHeader() && library.MemberCount == count + 1,
                "the header on disk does not count the new member");
    } else {
        Require(library.MemberCount == count, "a failed append changed the count");
        Require(ReadAll(LibraryPath) == input, "a failed append changed the file");
    }
    library.Close();

    // The input as a member: of a library of its own, and of one appended to
    // the input itself.
    WriteAll(LibraryPath, data, size);
    RoundTrip(NewPath, 0, input);
    WriteAll(HostPath, data, size);
    RoundTrip(HostPath, uint32_t(size), input);
    FullDisk(input);
    RequireNothingOutside();
    return 0;
}
