// The PNG frames' writer threads.
#include "tools/capture/frame_writer.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tools/capture/cleanup.h"

namespace capture {

// A queue limit of four pictures per writer; zero or negative `threads` still gives one writer and
// a limit of 4. The threads use the lock, queue and flags at once, so `threads_` must stay the
// last member: the others are then initialised before a writer starts.
FrameWriter::FrameWriter(int threads) : limit_(size_t(std::max(1, threads)) * 4) {
    for (int i = 0; i < std::max(1, threads); ++i) {
        threads_.emplace_back([this] { Work(); });
    }
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void FrameWriter::Add(std::string path, std::string shown, SurfacePicture picture) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return jobs_.size() < limit_; });
    jobs_.push_back({std::move(path), std::move(shown), std::move(picture)});
    hold.unlock();
    changed_.notify_all();
}

bool FrameWriter::Finish() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return jobs_.empty() && writing_ == 0; });
    return !failed_;
}

void FrameWriter::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return !jobs_.empty() || closing_; });
        // The wait ended with an empty queue, so the writer is closing. Jobs still queued at
        // closing are written first.
        if (jobs_.empty()) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted under the same lock as the pop, so Finish cannot see an empty queue and no
        // writer busy while this picture is still in hand.
        ++writing_;
        hold.unlock();
        changed_.notify_all();
        std::FILE* file = nullptr;
        cleanup::AddFileMadeBy(job.path, [&] { file = std::fopen(job.path.c_str(), "wb"); });
        const bool ok = WritePng(file, job.shown, ToRgb(job.picture.View()));
        std::error_code ec;
        // symlink_status does not follow links, so a link or a device named as the output is left
        // in place.
        if (!ok &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(job.path, ec))) {
            std::filesystem::remove(job.path, ec);
        }
        hold.lock();
        --writing_;
        failed_ = failed_ || !ok;
        changed_.notify_all();
    }
}

int SpareProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus - 1, 1, 8);
}

} // namespace capture
