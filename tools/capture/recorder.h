// What the capture records of a run: the trace, frames, audio, the video, the per-part figures and
// the progress line; and, at the end, the tool's exit code.
//
// Every method runs on the show's thread, called from the show's hooks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_driver.h"
#include "tools/capture/frame_writer.h"
#include "tools/capture/images.h"
#include "tools/capture/options.h"
#include "tools/capture/outputs.h"
#include "tools/capture/video.h"

namespace capture {

class Recorder {
public:
    // `options` name the outputs as the user gave them (made absolute here,
    // named as given in messages). `endPosition`: the music position at
    // which the show ends; `endMicros`: when that is, if known (for the
    // progress).
    Recorder(Options options, uint32_t endPosition, std::optional<uint64_t> endMicros);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const Options& options() const { return options_; }

    // Creates the outputs (absolute paths) before the show starts. False, with
    // a message, when one cannot be made; nothing is then left behind.
    bool Open();

    // The show's hooks. `pass` counts frame-service calls from 0.
    void BeforeFrameService();
    void AfterFrameService(int drawn, uint32_t timeNow, uint32_t position, uint32_t row, int part);
    void Presented(const void* picture, size_t bytes, int pixelBytes);
    void SurfaceShown(const platform::FrameView& view);
    void Audio(const int16_t* samples, size_t frames);
    uint32_t Pass() const { return pass_; }
    // True when Escape is to be pressed before this pass; ends the progress
    // line, so that the show's box starts a line of its own.
    bool EscapeDue();

    // Ends every output and returns the tool's exit code: 0 when the show
    // ran to its end (`mainReturned`) or to --escape-at and every output was
    // written, else 1; the files not completed are removed. Once.
    int Finish(int showCode, bool mainReturned);
    // Ends the run without keeping anything (a usage error found late, a
    // show that does not end).
    void Discard();
    // True, with a message, when the music has ended and the show has not
    // ended within MusicEndGraceMicros of virtual time after it: the run is
    // then to be discarded and end with 1.
    bool ShowStuck();
    static constexpr uint64_t MusicEndGraceMicros = 10000000;

private:
    struct Line {
        uint32_t pass, ms, position, row;
        int drawn;
        uint64_t hash = 0; // of the picture presented, when drawn
    };
    void EndLine();
    bool WantFrame() const;
    std::string FramePath(const char* extension) const;
    void StartExcerptAt(uint64_t ticks);
    void VideoUpTo(uint64_t ticks);
    void EndExcerptAt(uint64_t ticks);
    void CheckTimePoints(uint64_t ticks);
    void ShowProgress(uint32_t position, uint32_t row);
    int StretchPercent(uint32_t position, uint32_t row) const;
    std::string ShownFramePath(const char* extension) const;
    void PrintStats(int showCode) const;
    void Fail(const std::string& message);
    void FailWriting(const std::string& shown, int error);
    void RemoveFrames();

    Options options_; // the outputs as the user named them
    uint32_t endPosition_;
    std::optional<uint64_t> endMicros_;
    bool failed_ = false;
    // The outputs' absolute paths: the show runs in the data folder.
    std::string tracePath_, framesDir_, videoPath_;
    std::vector<std::string> framesWritten_;
    bool framesDirMade_ = false;

    // The trace.
    std::optional<TraceWriter> trace_;
    std::optional<Line> current_;
    uint32_t pass_ = 0;

    // PNG frames, written on their own threads.
    std::unique_ptr<FrameWriter> frames_;

    // Audio: the WAV (of the excerpt, when one is asked for) and the video's.
    std::unique_ptr<WavWriter> wav_;
    std::string wavPath_;
    std::string wavShown_; // the name in messages: the video's for its temporary WAV
    bool wavIsTemporary_ = false;
    uint64_t audioFrames_ = 0;  // frames the show has played so far
    uint64_t audioFirst_ = 0;   // the excerpt's first frame ...
    uint64_t audioEnd_ = ~0ull; // ... and the one after its last
    bool audioStarted_ = false; // the excerpt's start is known

    // The video.
    std::unique_ptr<VideoEncoder> video_;
    FrameTimes frameTimes_{60};
    SurfacePicture onScreen_;
    bool haveOnScreen_ = false;
    bool startAtNextPicture_ = false;
    bool videoEnded_ = false;
    uint64_t videoEndTicks_ = ~0ull;

    // Figures.
    using Clock = std::chrono::steady_clock;
    Clock::time_point runStart_ = Clock::now();
    Clock::time_point drawStart_;
    bool drawing_ = false;
    int drawingPart_ = 0;
    std::vector<double> drawMicros_[5];
    bool progress_ = false;
    Clock::time_point stretchStart_; // real time when the excerpt began
    bool stretchBegun_ = false;
    // When the music was last heard to change (a row, or a sound), virtual ticks.
    uint64_t musicChangedTicks_ = 0;
    uint32_t lastPosition_ = ~0u, lastRow_ = ~0u;
    Clock::time_point lastProgress_;
    int shownPercent_ = -1;
};

} // namespace capture
