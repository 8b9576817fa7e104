// The demo's two files by name, and where an installed copy lives, as the
// build states them once (SANDGLASS_DATA_FILES in the top-level list) for the
// show, the asset maker and the capture.
#pragma once

#if !defined(SANDGLASS_MUSIC_FILE) || !defined(SANDGLASS_DATA_FILE) ||                             \
    !defined(SANDGLASS_DATA_FROM_BIN)
#error "the data files' names come from the build (link the sg_members target)"
#endif

// The XM module, "sandglas.xm".
inline constexpr const char* MusicFileName = SANDGLASS_MUSIC_FILE;
// The picture library, "sandglas.dat".
inline constexpr const char* DataFileName = SANDGLASS_DATA_FILE;
// The installed demo folder relative to the installed programs' bin folder.
inline constexpr const char* InstalledDataFromBin = SANDGLASS_DATA_FROM_BIN;
