// An MP4 made by ffmpeg: pictures handed to threads of our own, which turn
// them into frames of the video's size (YUV 4:2:0 by the BT.709 matrix, or
// RGB when lossless) side by side and pipe them to ffmpeg in order; at the
// end the audio is muxed in and the index moved to the front for streaming.
// ffmpeg is started with an argument vector, never a shell.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "tools/capture/images.h"

namespace capture {

// True when an ffmpeg program is on PATH.
bool FfmpegAvailable();

// Which video frames are due: frame i at start + floor(i * 1e6 / fps)
// microseconds of the virtual clock.
class FrameTimes {
public:
    explicit FrameTimes(uint32_t fps) : fps_(fps) {}
    void Start(uint64_t startTicks);
    bool Started() const { return started_; }
    uint64_t StartTicks() const { return start_; }
    // The frames due before `ticks` that were not counted yet; counts them.
    uint32_t TakeDueBefore(uint64_t ticks);
    uint64_t Counted() const { return next_; }

private:
    uint64_t DueAt(uint64_t frame) const { return start_ + frame * 1000000 / fps_; }
    uint32_t fps_;
    bool started_ = false;
    uint64_t start_ = 0;
    uint64_t next_ = 0;
};

struct VideoSettings {
    std::string path;  // the final .mp4
    std::string shown; // its name as the user gave it, for messages
    int width = 1440;
    int height = 1080;
    uint32_t fps = 60;
    uint32_t crf = 13;
    std::string preset = "superfast"; // x264's
    bool lossless = false;            // RGB at quantizer 0
    bool youtube = false;             // closed GOP of fps / 2, AAC-LC 48 kHz 384 kb/s
};

// ffmpeg's arguments that encode the frames from its standard input into
// `output`: YUV 4:2:0 frames (RgbToYuv420Bt709) to H.264 tagged BT.709
// (primaries, transfer, matrix, video range); or, lossless, RGB24 frames to
// RGB H.264 at quantizer 0 tagged as RGB.
std::vector<std::string> EncodeArguments(const VideoSettings& settings, const std::string& output);

// ffmpeg's arguments that mux the video stream `video` with the audio
// `wav` (to AAC) into settings.path, its index at the front.
std::vector<std::string> MuxArguments(const VideoSettings& settings, const std::string& video,
                                      const std::string& wav);

class VideoEncoder {
public:
    // Starts ffmpeg writing the video stream to a temporary file beside the
    // final one, and `threads` (at least 1) making its frames. Ok() tells
    // whether it started.
    VideoEncoder(VideoSettings settings, int threads);
    ~VideoEncoder(); // without Finish: stops ffmpeg and removes every file
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool Ok() const { return pipe_ >= 0; }
    // Queues `picture` for `count` consecutive frames; waits while a few are
    // queued. False once ffmpeg stopped taking frames. The show's thread only.
    bool Add(SurfacePicture picture, uint32_t count);
    // Ends the video stream and muxes it with `wavPath` into the final file.
    // Returns false, with a message on stderr, when ffmpeg failed; the final
    // file is then removed.
    bool Finish(const std::string& wavPath);

private:
    struct Job {
        SurfacePicture picture;
        uint32_t count;
    };
    void Work(); // each thread
    bool WriteAll(const uint8_t* bytes, size_t size);
    void StopThreads();

    VideoSettings settings_;
    std::string videoOnly_;
    int pipe_ = -1;
    pid_t child_ = -1;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    size_t limit_ = 4;   // jobs queued at most
    uint64_t taken_ = 0; // jobs taken by the threads, in order
    uint64_t turn_ = 0;  // the job whose frames go to ffmpeg next
    bool closing_ = false;
    bool broken_ = false; // ffmpeg stopped reading
    std::vector<std::thread> threads_;
};

} // namespace capture
