// The --frames pictures as PNG files, converted and compressed on threads of
// their own so that the show does not wait for zlib: the show's thread hands
// over a copy of each surface and goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/images.h"

namespace capture {

class FrameWriter {
public:
    // `threads` writers (at least 1).
    explicit FrameWriter(int threads);
    ~FrameWriter(); // writes what is queued, then joins
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues `picture` for `path` (named `shown` in messages, as the user
    // gave it); waits while a few per writer are queued. The show's thread only.
    void Add(std::string path, std::string shown, SurfacePicture picture);
    // Waits until every queued picture is written. True when all were; a
    // file that failed is removed (its line is on standard error).
    bool Finish();

private:
    struct Job {
        std::string path;
        std::string shown;
        SurfacePicture picture;
    };
    void Work();

    size_t limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    size_t writing_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    std::vector<std::thread> threads_;
};

// Writers for the processors this process may run on: one per processor
// beyond the show's own, at least one, at most eight.
int SpareProcessors();

} // namespace capture
