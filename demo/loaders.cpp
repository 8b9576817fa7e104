// Reading the show's pictures from the file library.
#include "demo/loaders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/failure.h"
#include "framework/globals.h"
#include "library/file_library.h"

void LoadPixels(const char* name, uint16_t* destination, size_t count) {
    if (Library == nullptr || Library->Stream == nullptr) {
        return;
    }
    // Without a match the stream stands where the walk ended, which is not
    // always the end of the file (bytes past the last counted member).
    if (!Library->SeekFile(name)) {
        if (Library->LastError == LibraryError::ReadFailed) {
            SayOnStderr("'%.80s': picture '%s' unreadable (%s); shown blank", Settings.dataFile,
                        name, std::strerror(Library->LastErrno));
        } else {
            SayOnStderr("'%.80s': picture '%s' missing; shown blank", Settings.dataFile, name);
        }
        return;
    }
    const size_t read = std::fread(destination, sizeof(uint16_t), count, Library->Stream);
    // A short member leaves the rest of the destination as it was.
    if (read < count) {
        const char* rest = read == 0 ? "shown blank" : "the rest shown blank";
        if (std::ferror(Library->Stream)) {
            SayOnStderr("'%.80s': picture '%s' unreadable after %zu of %zu pixels (%s); %s",
                        Settings.dataFile, name, read, count, std::strerror(errno), rest);
        } else {
            SayOnStderr("'%.80s': picture '%s' cut short: %zu of %zu pixels; %s", Settings.dataFile,
                        name, read, count, rest);
        }
    }
}

void LoadPicture(const DataMember& member, Picture* picture) {
    const size_t count = member.Pixels();
    // The show loads each picture once; a second load (tests) replaces the array.
    delete[] picture->pixels;
    picture->pixels = new (std::nothrow) uint16_t[count]();
    picture->width = member.width;
    picture->height = member.height;
    if (picture->pixels == nullptr) {
        char text[160];
        std::snprintf(text, sizeof text, "Not enough memory for the picture '%s' (%u x %u pixels)!",
                      member.name, unsigned{member.width}, unsigned{member.height});
        FailWithMessage(text);
    }
    LoadPixels(member.name, picture->pixels, count);
}
