// An MP4 made by ffmpeg: frames piped in while the show runs, the audio muxed
// in at the end. ffmpeg is started with an argument vector, never a shell.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace capture {

// True when an ffmpeg program is on PATH.
bool FfmpegAvailable();

class VideoEncoder {
public:
    static constexpr int Width = 960;  // 320 x 3
    static constexpr int Height = 720; // 4:3

    // Starts ffmpeg writing the video stream (at `fps`) to a temporary file
    // beside `path`. Ok() tells whether it started.
    VideoEncoder(std::string path, double fps);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool Ok() const { return pipe_ >= 0; }
    // One frame of Width x Height RGB bytes, top row first.
    bool AddFrame(const uint8_t* rgb);
    // Ends the video stream and muxes it with `wavPath` into the final file.
    // Returns false, with a message on stderr, when ffmpeg failed.
    bool Finish(const std::string& wavPath);

private:
    std::string path_;
    std::string videoOnly_;
    int pipe_ = -1;
    pid_t child_ = -1;
};

} // namespace capture
