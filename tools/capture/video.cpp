// ffmpeg through posix_spawnp.
#include "tools/capture/video.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace capture {

namespace {

// Runs `args` with stdin from `stdinFd` (or /dev/null when -1); returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    }
    // ffmpeg writes files; its stdout (the version banner) is not ours to show.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool FfmpegAvailable() {
    const pid_t pid = Spawn({"ffmpeg", "-hide_banner", "-loglevel", "quiet", "-version"}, -1);
    return pid > 0 && Wait(pid);
}

VideoEncoder::VideoEncoder(std::string path, double fps)
    : path_(std::move(path)), videoOnly_(path_ + ".video.mkv") {
    int fds[2];
    // Close-on-exec, or ffmpeg would hold the write end itself and never see the end.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    std::signal(SIGPIPE, SIG_IGN); // a dying ffmpeg must not kill the capture
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.6f", fps);
    child_ = Spawn({"ffmpeg",
                    "-hide_banner",
                    "-loglevel",
                    "error",
                    "-y",
                    "-f",
                    "rawvideo",
                    "-pix_fmt",
                    "rgb24",
                    "-s",
                    std::to_string(Width) + "x" + std::to_string(Height),
                    "-r",
                    rate,
                    "-i",
                    "-",
                    "-c:v",
                    "libx264",
                    "-pix_fmt",
                    "yuv420p",
                    "-crf",
                    "18",
                    videoOnly_},
                   fds[0]);
    close(fds[0]);
    if (child_ < 0) {
        close(fds[1]);
        std::fprintf(stderr, "sandglass-capture: cannot start ffmpeg\n");
        return;
    }
    pipe_ = fds[1];
}

VideoEncoder::~VideoEncoder() {
    if (pipe_ >= 0) {
        close(pipe_);
    }
    if (child_ > 0) {
        Wait(child_);
    }
    std::remove(videoOnly_.c_str());
}

bool VideoEncoder::AddFrame(const uint8_t* rgb) {
    size_t left = size_t(Width) * Height * 3;
    while (left > 0 && pipe_ >= 0) {
        const ssize_t n = write(pipe_, rgb, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        rgb += n;
        left -= size_t(n);
    }
    return left == 0;
}

bool VideoEncoder::Finish(const std::string& wavPath) {
    if (pipe_ < 0) {
        return false;
    }
    close(pipe_);
    pipe_ = -1;
    const bool encoded = Wait(child_);
    child_ = -1;
    if (!encoded) {
        std::fprintf(stderr, "sandglass-capture: ffmpeg failed to encode '%s'\n", path_.c_str());
        return false;
    }
    const pid_t mux =
        Spawn({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", videoOnly_, "-i",
               wavPath, "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-shortest", path_},
              -1);
    if (mux < 0 || !Wait(mux)) {
        std::fprintf(stderr, "sandglass-capture: ffmpeg failed to write '%s'\n", path_.c_str());
        return false;
    }
    return true;
}

} // namespace capture
