// Where the capture finds the show's two files, "sandglas.xm" and
// "sandglas.dat": the folder given, else the current folder when it holds
// them, else the installed demo folder beside the program. The show opens its
// data file for update, so data that cannot be written (an installed,
// read-only folder) is used through a private temporary copy.
#pragma once

#include <string>
#include <vector>

namespace capture {

class DataFolder {
public:
    DataFolder() = default;
    ~DataFolder() { RemoveCopy(); }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // Finds the data as above: `given` when not empty; else the current folder
    // or `installed` (an absolute folder). False, with a message on stderr
    // naming the folders tried and --data DIR, when the files are not there or
    // the private copy cannot be made.
    bool Find(const std::string& given, const std::string& installed);
    // The folder the show runs in (the private copy when one was made).
    const std::string& Folder() const { return folder_; }
    bool IsCopy() const { return !copy_.empty(); }
    // Removes the private copy, if any; safe to call again.
    void RemoveCopy();

private:
    bool UseCopyOf(const std::string& folder);
    std::string folder_;
    std::string copy_;
};

// The installed demo folder for the running program: share/sandglass/demo
// beside its bin folder (`fromBin`: that path relative to bin). Empty when
// the program's own path is unknown.
std::string InstalledDataFolder(const char* fromBin);

} // namespace capture
