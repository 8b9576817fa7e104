// Start-up loading (sound, music, data file), its end, and the shut-down.
#include "framework/loading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/display_state.h"
#include "framework/failure.h"
#include "framework/globals.h"
#include "framework/log.h"
#include "framework/music.h"
#include "library/file_library.h"
#include "platform/sound.h"

namespace sound = platform::sound;

namespace {

// The box, the sound library closed, exit code 1; nothing else is released.
[[noreturn]] void FailLoading(const char* text) {
    FailWithMessage(text, [] { sound::Close(); });
}

} // namespace

void LoadMusicAndLibrary() {
    if (sound::Init() == 0) {
        sound::SetOption(sound::OptionForceNoSound, 1);
        sound::Init();
        LogLine("MIDAS sound init error (no/busy hardware), sound output disabled...");
    }

    char line[256];
    // The descriptor's names are 80-byte fields; the precision keeps an
    // unterminated one from running on.
    std::snprintf(line, sizeof line, "Loading music (%.80s)...", Settings.musicFile);
    LogLine(line);
    std::string why;
    MusicModule = sound::LoadModule(Settings.musicFile, &why);
    if (!MusicModule) {
        SayOnStderr("%s", why.c_str());
        FailLoading("Error loading module!");
    }

    std::snprintf(line, sizeof line, "Opening file library (%.80s)...", Settings.dataFile);
    LogLine(line);
    Library = new FileLibrary(Settings.dataFile, false, 0);
    if (!Library->Stream) {
        SayOnStderr("cannot open '%.80s' for reading and writing: %s", Settings.dataFile,
                    std::strerror(Library->LastErrno));
        delete Library;
        Library = nullptr;
        FailLoading("Error loading filelib!");
    }
}

void FinishLoading() {
    sound::StartBackgroundPlay(0);
    LogLine("");
    LogLine("Done...");
}

void ShutdownSystem() {
    std::free(FrameMemory);
    FrameMemory = nullptr;
    if (Library) {
        delete Library;
        Library = nullptr;
    }
    sound::StopBackgroundPlay();
    sound::FreeModule(MusicModule);
    MusicModule = nullptr;
    sound::Close();
}
