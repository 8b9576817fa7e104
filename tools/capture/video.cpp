// ffmpeg through posix_spawnp, the video's frame times and its writer thread.
#include "tools/capture/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/capture/cleanup.h"

// A video is made in two ffmpeg runs: the first encodes raw frames from a pipe into a temporary
// file beside the final one, and the second joins that stream with the audio. The show's thread
// puts pictures in a bounded queue, and worker threads convert them in parallel but write to the
// pipe strictly in queue order. One mutex and one condition variable guard the queue, the turn
// counter and the two flags for closing and a broken pipe. Finish has to drain and join the
// workers before it closes the pipe, since that close is how ffmpeg learns that the stream has
// ended. The destructor removes the temporary file in either case, and stops ffmpeg when Finish
// was not reached.
extern char** environ;

namespace capture {

namespace {

// Runs `args` with stdin from `stdinFd` (or /dev/null when -1); returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // The pointers borrow the strings of `args`, which must stay unchanged until the spawn
        // returns. The cast only meets the signature, as posix_spawnp does not write to the
        // strings.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        // The duplicate on descriptor 0 does not inherit close-on-exec, so the child keeps the
        // pipe as its stdin while the original descriptors close at exec.
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    }
    // ffmpeg writes files; its stdout (the version banner) is not ours to show.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // ffmpeg starts with the signals as a program normally does, not as ours stand.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask, defaults;
    cleanup::ChildSignalDefaults(&mask, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const pid_t pid = cleanup::StartChild([&] {
        pid_t child = -1;
        // posix_spawnp returns an error number instead of setting errno, so anything but 0 becomes
        // -1 here.
        return posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) == 0
                   ? child
                   : -1;
    });
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Reaps the child and tells whether it exited by itself with code 0; death by a signal counts as
// failure. A wait interrupted by a signal is repeated, or the child would stay unreaped.
bool Wait(pid_t pid) {
    int status = 0;
    pid_t got = 0;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be given to another process, so it must not stay on record as ours.
    cleanup::ForgetChild(pid);
    return got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// The order matters to ffmpeg: options before `-i` describe the raw input, those after it the
// output. Raw video has no header, so size, rate and pixel format must match exactly what the
// workers write.
std::vector<std::string> EncodeArguments(const VideoSettings& s, const std::string& output) {
    std::vector<std::string> args = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     s.lossless ? "rgb24" : "yuv420p",
                                     "-s",
                                     std::to_string(s.width) + "x" + std::to_string(s.height),
                                     "-r",
                                     std::to_string(s.fps),
                                     "-i",
                                     "-"};
    const std::vector<std::string> codec =
        s.lossless
            ? std::vector<std::string>{"-c:v",        "libx264rgb", "-preset",          s.preset,
                                       "-qp",         "0",          "-pix_fmt",         "rgb24",
                                       "-colorspace", "rgb",        "-color_primaries", "bt709",
                                       "-color_trc",  "bt709",      "-color_range",     "pc"}
            // Converted by us (RgbToYuv420Bt709): swscale on ffmpeg's one thread sets the pace.
            : std::vector<std::string>{"-c:v",
                                       "libx264",
                                       "-preset",
                                       s.preset,
                                       "-crf",
                                       std::to_string(s.crf),
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-colorspace",
                                       "bt709",
                                       "-color_primaries",
                                       "bt709",
                                       "-color_trc",
                                       "bt709",
                                       "-color_range",
                                       "tv"};
    args.insert(args.end(), codec.begin(), codec.end());
    if (s.youtube) {
        // High profile, two B-frames, a closed GOP of half the frame rate.
        const std::vector<std::string> gop = {
            "-profile:v", "high", "-bf", "2", "-g", std::to_string(std::max(1u, s.fps / 2)),
            "-flags",     "+cgop"};
        args.insert(args.end(), gop.begin(), gop.end());
    }
    args.push_back(output);
    return args;
}

// The video stream is copied, not encoded again, so this pass costs little more than the audio.
// The container is named explicitly, so it does not depend on the extension of the path.
std::vector<std::string> MuxArguments(const VideoSettings& s, const std::string& video,
                                      const std::string& wav) {
    return {"ffmpeg",
            "-hide_banner",
            "-loglevel",
            "error",
            "-y",
            "-i",
            video,
            "-i",
            wav,
            "-c:v",
            "copy",
            "-c:a",
            "aac",
            "-profile:a",
            "aac_low",
            "-ar",
            "48000",
            "-b:a",
            s.youtube ? "384k" : "192k",
            "-shortest",
            "-movflags",
            "+faststart",
            "-f",
            "mp4",
            s.path};
}

bool FfmpegAvailable() {
    const pid_t pid = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "quiet", "-version"}, -1);
    // A missing program can show up either as a failed spawn or as a child that exits with an
    // error, so both are checked.
    return pid > 0 && Wait(pid);
}

void FrameTimes::Start(uint64_t startTicks) {
    started_ = true;
    start_ = startTicks;
    next_ = 0;
}

// The comparison is strict: a frame due exactly at `ticks` is left for the next call. At 60 fps
// from 0, frames are due at 0, 16666 and 33333, so a call with 33333 returns 2 and a later one
// with 33334 returns 1. Before Start it returns 0.
uint32_t FrameTimes::TakeDueBefore(uint64_t ticks) {
    uint32_t due = 0;
    while (started_ && DueAt(next_) < ticks) {
        ++next_;
        ++due;
    }
    return due;
}

VideoEncoder::VideoEncoder(VideoSettings settings, int threads)
    : settings_(std::move(settings)), videoOnly_(settings_.path + ".video.mp4") {
    // Registered before ffmpeg starts, so there is no moment when the file exists without being on
    // record.
    cleanup::AddFile(videoOnly_);
    int fds[2];
    // Close-on-exec, or ffmpeg would hold the write end itself and never see the end.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    std::signal(SIGPIPE, SIG_IGN); // a dying ffmpeg must not kill the capture
    child_ = Spawn(EncodeArguments(settings_, videoOnly_), fds[0]);
    // Only ffmpeg may hold the read end; if we kept it too, writing after its death would block on
    // a full pipe instead of failing.
    close(fds[0]);
    if (child_ < 0) {
        close(fds[1]);
        std::fprintf(stderr, "sandglass-capture: cannot start ffmpeg\n");
        return;
    }
    // Set only once ffmpeg runs, because Ok() goes by it, and before the threads start, because
    // they write to it.
    pipe_ = fds[1];
    // Two waiting jobs per thread: 4 threads allow 8 queued pictures, besides the ones being
    // converted.
    limit_ = size_t(std::max(1, threads)) * 2;
    for (int i = 0; i < std::max(1, threads); ++i) {
        threads_.emplace_back([this] { Work(); });
    }
}

// Workers leave only when the queue is empty, so whatever is still queued gets written before the
// joins return. A second call finds no threads and does nothing.
void VideoEncoder::StopThreads() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

VideoEncoder::~VideoEncoder() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.clear(); // unfinished: nothing more is worth encoding
    }
    // The threads must be gone before the pipe is closed, as one may still be writing to it.
    StopThreads();
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
    // Finish resets child_ once the encoder is reaped, so this branch runs only when the encoding
    // was never ended.
    if (child_ > 0) {
        kill(child_, SIGTERM);
        Wait(child_);
        child_ = -1;
        std::remove(settings_.path.c_str()); // not finished: not a video
    }
    std::remove(videoOnly_.c_str());
    cleanup::Forget(videoOnly_);
}

bool VideoEncoder::Add(SurfacePicture picture, uint32_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    // Waiting here holds the show back to the pace of the encoding, which bounds the memory taken
    // by pictures. A broken pipe also wakes it.
    changed_.wait(hold, [this] { return jobs_.size() < limit_ || broken_; });
    if (broken_) {
        return false;
    }
    jobs_.push_back({std::move(picture), count});
    hold.unlock();
    changed_.notify_all();
    return true;
}

// A pipe may take only part of a frame, so the rest is offered again until all of it is gone.
bool VideoEncoder::WriteAll(const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(pipe_, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

void VideoEncoder::Work() {
    const size_t pixels = size_t(settings_.width) * settings_.height;
    std::vector<uint8_t> rgb(pixels * 3);
    // A 1440x1080 frame takes 2332800 bytes in 4:2:0, against 4665600 in RGB.
    std::vector<uint8_t> yuv(settings_.lossless ? 0 : pixels * 3 / 2);
    const std::vector<uint8_t>& frame = settings_.lossless ? rgb : yuv;
    std::unique_ptr<SharpScaler> scaler;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return !jobs_.empty() || closing_; });
        if (jobs_.empty()) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Taken under the same lock as the pop, so ticket numbers follow the queue order.
        const uint64_t ticket = taken_++;
        hold.unlock();
        changed_.notify_all();
        const RgbImage image = ToRgb(job.picture.View());
        // Each thread keeps its own scaler and rebuilds it only when the size of the source
        // picture changes.
        if (!scaler || image.width != scaler->SourceWidth() ||
            image.height != scaler->SourceHeight()) {
            scaler = std::make_unique<SharpScaler>(image.width, image.height, settings_.width,
                                                   settings_.height);
        }
        scaler->Scale(image, rgb.data());
        if (!settings_.lossless) {
            RgbToYuv420Bt709(rgb.data(), settings_.width, settings_.height, yuv.data());
        }
        // Frames leave in the order the pictures came, whichever thread is first done.
        hold.lock();
        changed_.wait(hold, [&] { return turn_ == ticket; });
        // The flag is read under the lock, but the writing happens without it, so other threads
        // can go on converting. The turn alone keeps two frames from mixing in the pipe.
        const bool write = !broken_;
        hold.unlock();
        bool ok = true;
        for (uint32_t i = 0; i < job.count && ok && write; ++i) {
            ok = WriteAll(frame.data(), frame.size());
        }
        hold.lock();
        // The turn passes on even after a failure or a skipped write; otherwise the threads
        // holding later tickets would wait forever.
        ++turn_;
        if (!ok) {
            broken_ = true;
            jobs_.clear();
        }
        changed_.notify_all();
    }
}

bool VideoEncoder::Finish(const std::string& wavPath) {
    if (pipe_ < 0) {
        return false;
    }
    StopThreads(); // writes what is queued first
    const bool fed = !broken_;
    close(pipe_);
    pipe_ = -1;
    // Wait comes first so that ffmpeg is reaped even when feeding it failed.
    const bool encoded = Wait(child_) && fed;
    child_ = -1;
    if (!encoded) {
        std::fprintf(stderr, "sandglass-capture: ffmpeg failed to encode '%s'\n",
                     settings_.shown.c_str());
        return false;
    }
    const pid_t mux = Spawn(MuxArguments(settings_, videoOnly_, wavPath), -1);
    if (mux < 0 || !Wait(mux)) {
        std::fprintf(stderr, "sandglass-capture: ffmpeg failed to write '%s'\n",
                     settings_.shown.c_str());
        // child_ is already -1 here, so the destructor would leave a half-written final file in
        // place.
        std::remove(settings_.path.c_str());
        return false;
    }
    return true;
}

} // namespace capture
