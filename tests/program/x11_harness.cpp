// The X server harness: processes through posix_spawn, Xlib for windows and pixels.
#include "tests/program/x11_harness.h"

#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

// Runs programs as child processes and drives and inspects their windows from outside, on an X
// server of its own. The server is itself a child process, watched over one Xlib connection; keys
// and pointer moves go through short-lived xdotool children that find the display by DISPLAY. A
// child's end is collected in one place, Wait, on which stopping, the running check and the CPU
// time rely. If no server comes up the connection stays null, and the window methods use it
// unchecked, so a caller has to test for success first.
extern char** environ;

namespace xtest {

using namespace std::chrono_literals;

Child::Child(const std::vector<std::string>& args, const std::string& dir,
             const std::vector<std::string>& env, const std::string& logFile) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        environment.emplace_back(*e);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    // These arrays only point into the strings of args and environment. The environment is
    // therefore complete before the first pointer is taken, since growing it later could move the
    // strings.
    std::vector<char*> argv, envp;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (const auto& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added. Standard error becomes a
    // duplicate of standard output, so both share one file position and do not overwrite each
    // other. The log is opened before the change of directory, so a relative log path counts from
    // this process's directory.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    }
    pid_t pid = -1;
    // A name without a slash, such as Xvfb, is looked up in PATH. The pid is stored only on
    // success; the other methods take a positive pid_ as the sign that there is a child.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    // A child already collected is left alone, because its pid may by now belong to another
    // process. The blocking waitpid after SIGKILL keeps a zombie from staying behind.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Polls every 20 ms until the child ends or the time is up. An empty result means it still runs,
// or never started; it is not killed. A timeout of 0 still checks once, and after the end the
// stored status is returned again.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!status_ && pid_ > 0) {
        int status = 0;
        rusage usage{};
        const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
        if (r == pid_) {
            // Exit code 3 gives 3, while death by SIGKILL gives -9, so a crash cannot be mistaken
            // for an exit code.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            auto micros = [](const timeval& t) {
                return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
            };
            // wait4 hands over the usage in the same call that collects the child. Its /proc entry
            // is gone after that, so the total is kept for CpuTime.
            cpuAtEnd_ = micros(usage.ru_utime) + micros(usage.ru_stime);
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    return status_;
}

// A child that outlasts the grace period is left running here; the destructor then kills it.
void Child::Stop(std::chrono::milliseconds grace) {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGTERM);
        Wait(grace);
    }
}

bool Child::Running() {
    // This check also collects a child that has ended, filling in status_ and cpuAtEnd_ on the
    // way.
    return pid_ > 0 && !Wait(0ms).has_value();
}

std::chrono::microseconds Child::CpuTime() {
    if (pid_ <= 0 || !Running()) {
        return cpuAtEnd_;
    }
    // Fields 14 and 15 of /proc/PID/stat, after the parenthesised name:
    // user and system time in clock ticks.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    if (stat.rfind(')') == std::string::npos) { // it ended meanwhile
        Wait(0ms);
        return cpuAtEnd_;
    }
    // The name may itself hold spaces or parentheses, so the last ')' is the one that counts. Two
    // characters on, the text begins with field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    // Skips the eleven fields 3 to 13, so that the next two reads are fields 14 and 15.
    for (int field = 3; field < 14; ++field) {
        fields >> skip;
    }
    long long user = 0, system = 0;
    fields >> user >> system;
    const long tick = sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps fractions of a second: at 100 ticks a second, 250 ticks
    // give 2500000 microseconds.
    return std::chrono::microseconds((user + system) * 1000000 / tick);
}

namespace {

// The process a display's lock file names; 0 when there is none (yet).
long LockOwner(const std::string& lock) {
    std::ifstream in(lock);
    long pid = 0;
    return in >> pid ? pid : 0;
}

// Whether a display's lock file belongs to a running server. A server that was
// killed leaves its lock behind; the next server on that number takes it over,
// so such a number is free (else stale locks of crashed runs use them all up).
bool HeldLock(const std::string& lock) {
    std::ifstream in(lock);
    if (!in) {
        return false;
    }
    long pid = 0;
    if (!(in >> pid) || pid <= 0) {
        return true; // being written, or not a server's: keep away
    }
    // Signal 0 delivers nothing and only tests whether the process exists. A refusal for lack of
    // permission still means that it does; only ESRCH makes the number free.
    return kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

XServer::XServer(int width, int height) {
    // Starting from the pid spreads test programs running side by side over different numbers: pid
    // 1234 begins at 50 + 34 = 84. The search goes up to 399 and ends with the first connection to
    // our own server.
    for (int n = 50 + getpid() % 200; n < 400 && !display_; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        name_ = ":" + std::to_string(n);
        if (HeldLock(lock)) {
            continue;
        }
        // A server in another file system view (a container, a chroot) holds
        // the number's abstract socket without a lock file here.
        if (Display* other = XOpenDisplay(name_.c_str())) {
            XCloseDisplay(other);
            continue;
        }
        server_.emplace(
            std::vector<std::string>{"Xvfb", name_, "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp", "-fp", "built-ins"},
            "", std::vector<std::string>{}, "/dev/null");
        // A program that cannot be spawned would fail on the other numbers too, so the search ends
        // here.
        if (!server_->Started()) {
            server_.reset();
            return;
        }
        // Allows about 5 seconds (250 times 20 ms) for the server to accept connections, and stops
        // early if it exits.
        for (int tries = 0; tries < 250 && !display_ && server_->Running(); ++tries) {
            std::this_thread::sleep_for(20ms);
            display_ = XOpenDisplay(name_.c_str());
        }
        // Another test's server may have taken the number first, and ours then
        // gave up: the lock file names the server that holds it.
        if (display_ && LockOwner(lock) != server_->Pid()) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
        if (!display_) {
            // Destroying the child kills a server that is still running but was not reached,
            // before the next number is tried.
            server_.reset();
        }
    }
}

XServer::~XServer() {
    // The window manager is a client of this server, so it goes first; our connection closes
    // before the server stops, as Xlib would otherwise end this program.
    windowManager_.reset();
    if (display_) {
        XCloseDisplay(display_);
    }
    if (server_) {
        server_->Stop(5s); // a terminated server removes its lock file
    }
}

void XServer::Kill() {
    // Our own connection goes first, so that Xlib does not end this test
    // program when the server vanishes under it.
    windowManager_.reset();
    if (display_) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    // Ends the server with SIGKILL through the child's destructor, so unlike in the XServer
    // destructor it cannot remove its lock file. HeldLock recognises such a leftover by its dead
    // pid.
    server_.reset();
}

bool XServer::Pointer(Window window, int x, int y, bool click) {
    std::vector<std::string> args{"xdotool",         "mousemove",
                                  "--window",        std::to_string(window),
                                  std::to_string(x), std::to_string(y)};
    if (click) {
        args.insert(args.end(), {"click", "1"});
    }
    Child xdotool(args, "", {"DISPLAY=" + name_}, "/dev/null");
    // The position counts from the window's own corner. An xdotool still running after 10 seconds
    // counts as failure and is killed when the local Child goes.
    return xdotool.Started() && xdotool.Wait(10s) == 0;
}

bool XServer::StartWindowManager() {
    if (access("/usr/bin/openbox", X_OK) != 0) {
        return false;
    }
    windowManager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, "",
                           std::vector<std::string>{"DISPLAY=" + name_}, "/dev/null");
    // Ready once it manages windows: it has reparented a probe into its frame.
    // (It announces itself on the root window earlier than that, and a window
    // mapped in between may never be managed.)
    Display* d = display_;
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 40, 30, 0, 0, 0);
    XMapWindow(d, probe);
    XSync(d, False);
    bool managed = false;
    // Waits about 10 seconds at most, and gives up at once if the window manager exits.
    for (int tries = 0; tries < 200 && !managed && windowManager_->Running(); ++tries) {
        std::this_thread::sleep_for(50ms);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, probe, &root, &parent, &children, &count)) {
            managed = parent != root;
            if (children) {
                XFree(children);
            }
        }
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return managed;
}

namespace {

// The title as a window manager shows it: _NET_WM_NAME (UTF-8) first, then WM_NAME.
std::string Title(Display* d, Window w) {
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 1024 counts 32-bit units, so up to 4096 bytes of title are read.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        // An empty _NET_WM_NAME is treated like an absent one and falls through to WM_NAME.
        if (!title.empty()) {
            return title;
        }
    }
    XTextProperty text{};
    if (XGetWMName(d, w, &text) && text.value != nullptr) {
        title.assign(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return title;
}

// Gives 0 when the window does not carry the property, which Search and WindowPid read as unknown.
int Pid(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 1) {
            pid = int(*reinterpret_cast<unsigned long*>(data)); // Xlib hands 32-bit items as long
        }
        XFree(data);
    }
    return pid;
}

// Depth first, testing a window before its children, so an outer match wins over one inside it.
// The title must match exactly, the window must be viewable, and owner 0 accepts a window of any
// process.
Window Search(Display* d, Window w, const std::string& title, int owner) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable &&
        Title(d, w) == title && (owner == 0 || Pid(d, w) == owner)) {
        return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            found = Search(d, children[i], title, owner);
        }
        if (children) {
            XFree(children);
        }
    }
    return found;
}

// Xlib's default handler ends the program on an error such as a window destroyed between two
// calls. With this one, the failed call just reports failure to its caller.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
} // windows come and go while we look

} // namespace

Window XServer::FindWindow(const std::string& title, std::chrono::milliseconds timeout, int owner) {
    // The handler applies to the whole process and stays installed after the return, so later
    // calls are covered as well.
    XSetErrorHandler(IgnoreErrors);
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Searches at least once, even with a timeout of 0.
    do {
        if (Window w = Search(display_, DefaultRootWindow(display_), title, owner)) {
            return w;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

namespace {

void Describe(Display* d, Window w, int depth, std::string* out) {
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(d, w, &attributes);
    *out += std::string(size_t(depth) * 2, ' ') + std::to_string(w) + " '" + Title(d, w) + "' " +
            (known ? std::to_string(attributes.width) + "x" + std::to_string(attributes.height) +
                         (attributes.map_state == IsViewable ? " viewable" : " not viewable")
                   : "gone") +
            "\n";
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // The depth limit keeps the listing short: the root is depth 0, and windows down to depth 3
    // are shown.
    if (depth < 3 && XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            Describe(d, children[i], depth + 1, out);
        }
        if (children) {
            XFree(children);
        }
    }
}

} // namespace

std::string XServer::DescribeWindows() {
    std::string out;
    Describe(display_, DefaultRootWindow(display_), 0, &out);
    return out;
}

std::vector<unsigned char> XServer::Screenshot(Window window, int* width, int* height) {
    XWindowAttributes a;
    // On failure the result is empty and width and height keep the caller's values.
    if (!XGetWindowAttributes(display_, window, &a)) {
        return {};
    }
    XImage* image = XGetImage(display_, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    std::vector<unsigned char> rgb(size_t(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // The shifts fit the 24-bit screen the constructor asks for: pixel 0x102030 becomes
            // 16, 32, 48.
            const unsigned long p = XGetPixel(image, x, y);
            unsigned char* o = &rgb[(size_t(y) * a.width + x) * 3];
            o[0] = (p >> 16) & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = p & 0xFF;
        }
    }
    XDestroyImage(image);
    *width = a.width;
    *height = a.height;
    return rgb;
}

bool XServer::SavePng(const std::vector<unsigned char>& rgb, int width, int height,
                      const std::string& path) {
    // The surface borrows the pixels instead of copying them, so rgb must hold width * height * 3
    // bytes and outlive it. Rows follow each other without padding.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgb.data()), width, height,
                                           24, width * 3, SDL_PIXELFORMAT_RGB24);
    const bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

int XServer::WindowPid(Window window) {
    XSetErrorHandler(IgnoreErrors);
    int pid = Pid(display_, window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A window without a pid of its own, such as a window manager's frame may be, takes the first
    // one found among its descendants.
    if (pid == 0 && XQueryTree(display_, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && pid == 0; ++i) {
            pid = WindowPid(children[i]);
        }
        if (children) {
            XFree(children);
        }
    }
    return pid;
}

// Asks as a window manager would when its close button is pressed; the program decides what to do,
// and nothing is destroyed here.
void XServer::RequestClose(Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &e);
    // No reply is awaited, so without the flush the event could stay in Xlib's buffer.
    XFlush(display_);
}

void XServer::Focus(Window window) {
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    // Waits until the server has handled the focus change. xdotool uses a connection of its own,
    // and its keys could otherwise arrive first.
    XSync(display_, False);
}

bool XServer::Keys(const std::vector<std::string>& keys) {
    // No window is named, so the keys go to whichever has the focus; call Focus first.
    std::vector<std::string> args{"xdotool", "key", "--delay", "60"};
    args.insert(args.end(), keys.begin(), keys.end());
    Child xdotool(args, "", {"DISPLAY=" + name_}, "/dev/null");
    return xdotool.Started() && xdotool.Wait(10s) == 0;
}

double LitFraction(const std::vector<unsigned char>& rgb) {
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        lit += (rgb[i] > 16 || rgb[i + 1] > 16 || rgb[i + 2] > 16) ? 1 : 0;
    }
    // An empty screenshot counts as dark, which also avoids dividing by zero. With 3 lit pixels in
    // 100 the result is 0.03.
    return rgb.empty() ? 0.0 : double(lit) / double(rgb.size() / 3);
}

size_t DistinctColours(const std::vector<unsigned char>& rgb) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // Packs the three channels into one number, so equal colours fall together in the set.
        colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    }
    return colours.size();
}

} // namespace xtest
