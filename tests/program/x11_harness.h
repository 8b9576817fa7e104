// A private X server, the program under test in it, and the few X requests the
// tests need: find a window by title, screenshot, focus, ask a window to close.
// Keys go through xdotool, as a viewer's would.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

// A started child process; killed (if still running) on destruction.
class Child {
public:
    // Starts `args` in `dir` with `env` added to the environment; output to `logFile`.
    Child(const std::vector<std::string>& args, const std::string& dir,
          const std::vector<std::string>& env, const std::string& logFile);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return pid_ > 0; }
    int Pid() const { return pid_; }
    // The exit code, or nullopt when the child has not ended within `timeout`
    // (or was killed by a signal: then -signal).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    // The processor time the child has used, all its threads together: while
    // it runs from /proc, once it has ended as its wait reported it. Unlike the
    // wall clock it does not grow while a loaded machine keeps it waiting.
    std::chrono::microseconds CpuTime();
    // Asks the child to end (SIGTERM), so that it can clean up after itself;
    // it is killed if it has not ended within `grace`.
    void Stop(std::chrono::milliseconds grace);

private:
    int pid_ = -1;
    std::optional<int> status_;
    std::chrono::microseconds cpuAtEnd_{0};
};

// Xvfb on a free display number, with an open connection to it. Like a fresh
// machine it has no X core fonts (only the server's built-in ones).
class XServer {
public:
    XServer(int width, int height);
    ~XServer();
    bool Ok() const { return display_ != nullptr; }
    const std::string& Name() const { return name_; } // ":N"
    Display* Connection() const { return display_; }

    // The first mapped window whose title is `title`, waiting up to `timeout`; 0 when none.
    // With `owner`, only a window of that process (by _NET_WM_PID): a program
    // that has just ended may still have windows here until the server has
    // worked through what it sent last.
    Window FindWindow(const std::string& title, std::chrono::milliseconds timeout, int owner = 0);
    // The process that made the window or, for a window manager's frame, the
    // window inside it (its _NET_WM_PID); 0 when unknown.
    int WindowPid(Window window);
    // Every window under the root with its title and whether it is viewable, one
    // a line: for the message of a test that did not find its window.
    std::string DescribeWindows();
    // The window's pixels as RGB bytes (width x height x 3); empty if it cannot be read.
    std::vector<unsigned char> Screenshot(Window window, int* width, int* height);
    // Saves a screenshot as PNG (a test artifact); returns false on failure.
    bool SavePng(const std::vector<unsigned char>& rgb, int width, int height,
                 const std::string& path);
    // Asks the window to close, as a window manager's close button does.
    void RequestClose(Window window);
    // Gives the window the keyboard focus.
    void Focus(Window window);
    // Runs `xdotool key KEYS...` on this display; true when it ran.
    bool Keys(const std::vector<std::string>& keys);
    // Moves the pointer to (x, y) in the window, and clicks there with `click`.
    bool Pointer(Window window, int x, int y, bool click);
    // Starts the openbox window manager on this display; false when it is not
    // installed or did not take over within a few seconds.
    bool StartWindowManager();
    // Ends the server at once, as a crash or a logout does.
    void Kill();

private:
    std::string name_;
    std::optional<Child> server_;
    std::optional<Child> windowManager_;
    Display* display_ = nullptr;
};

// Fraction of pixels that are not black (any channel above 16).
double LitFraction(const std::vector<unsigned char>& rgb);
// Number of distinct colours.
size_t DistinctColours(const std::vector<unsigned char>& rgb);

} // namespace xtest
