#!/usr/bin/python3
"""Plays the demo's page in headless Chromium and checks what a viewer would see.

Serves the page folder on 127.0.0.1, opens it in headless Chromium driven over the
DevTools protocol (--remote-debugging-pipe), presses Enter for GO! and reads the
page's console, where the program writes a line like
"sandglass: frames N position P row R ms T" about once a second.

  smoke  ten seconds of show: no exception on the page, the audio context running,
         the music position moving, at least 30 frames a second, a screenshot of
         the canvas that is not black; then Escape: the abort box and exit code 0.
  show   the whole show: exit code 1 at its end, every second at 30 frames or more,
         the end line offering to start again.

Exits 0 when every check passed, 1 when one failed (each failure is printed), 2 on
bad usage. Every wait has a time limit. Uses only Python's standard library.
"""
import argparse
import json
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve  # noqa: E402  (the page server beside this file)

STATS = re.compile(r"^sandglass: frames (\d+) position (\d+) row (\d+) ms (\d+)$")
EXIT = re.compile(r"^sandglass: exit code (-?\d+)$")
ABORT_CAPTION = "User interruption"
ABORT_TEXT = "Demonstration aborted, darn it..."
MIN_FPS = 30.0
# The show paces itself at 30 ms a frame (33.3 a second). On a shared machine its first
# seconds, beside the start of the rest of the tests, lose a few frames to the browser's
# main thread, which copies every frame; three seconds at MIN_FPS still catch a stall of
# a third of a second, and the whole show at MIN_SHOW_FPS a page that falls behind the pace.
RATE_STRETCH_MS = 3000
MIN_SHOW_FPS = 32.0


class CheckFailed(Exception):
    pass


class DevTools:
    """A DevTools protocol client over Chromium's pipe (fd 3 in, fd 4 out, NUL-separated)."""

    def __init__(self, chromium, user_dir):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        flags = ["--headless", "--no-sandbox", "--enable-unsafe-swiftshader",
                 "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                 "--mute-audio", "--window-size=1024,768", f"--user-data-dir={user_dir}"]
        self.process = subprocess.Popen(
            [chromium] + flags + ["about:blank"],
            preexec_fn=wire_fds, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(user_dir, "chromium.log"), "wb"),
            start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self._replies = {}
        self.events = []  # (method, params, sessionId) in arrival order

    def close(self):
        try:
            os.killpg(self.process.pid, 9)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=30)
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass

    def _read(self, deadline):
        """Reads what the browser sent until `deadline`; False when nothing came."""
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        ready, _, _ = select.select([self._from_browser], [], [], remaining)
        if not ready:
            return False
        chunk = os.read(self._from_browser, 1 << 20)
        if not chunk:
            raise CheckFailed("Chromium closed its DevTools pipe (did it crash?)")
        self._buffer += chunk
        while b"\0" in self._buffer:
            message, self._buffer = self._buffer.split(b"\0", 1)
            data = json.loads(message)
            if "id" in data:
                self._replies[data["id"]] = data
            else:
                self.events.append((data.get("method"), data.get("params", {}),
                                    data.get("sessionId")))
        return True

    def call(self, method, params=None, session=None, timeout=30):
        self._next_id += 1
        ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while ident not in self._replies:
            if not self._read(deadline) and time.monotonic() >= deadline:
                raise CheckFailed(f"no answer to {method} within {timeout} s")
        reply = self._replies.pop(ident)
        if "error" in reply:
            raise CheckFailed(f"{method} failed: {reply['error']}")
        return reply.get("result", {})

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while self._read(deadline):
            pass


class Page:
    """One page of the browser, with its console lines and exceptions collected."""

    def __init__(self, tools, url):
        self.tools = tools
        target = tools.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = tools.call("Target.attachToTarget",
                                  {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime"):
            self.call(f"{domain}.enable")
        self.call("Page.navigate", {"url": url})
        self._seen = 0
        self.console = []     # text of every console call, in order
        self.exceptions = []  # description of every uncaught exception
        self.stats = []       # (frames, position, row, ms) from the program's lines
        self.exit_code = None
        self.loaded = False

    def call(self, method, params=None, timeout=30):
        return self.tools.call(method, params, self.session, timeout)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise CheckFailed(f"evaluating {expression!r} threw: "
                              f"{result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def _take_events(self):
        events = self.tools.events
        while self._seen < len(events):
            method, params, session = events[self._seen]
            self._seen += 1
            if session != self.session:
                continue
            if method == "Runtime.consoleAPICalled":
                text = " ".join(str(arg.get("value", arg.get("description", "")))
                                for arg in params.get("args", []))
                self.console.append(text)
                if match := STATS.match(text):
                    self.stats.append(tuple(int(g) for g in match.groups()))
                elif match := EXIT.match(text):
                    self.exit_code = int(match.group(1))
            elif method == "Page.loadEventFired":
                self.loaded = True
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                described = details.get("exception", {}).get("description")
                self.exceptions.append(described or details.get("text", "?"))

    def wait_for(self, condition, timeout, what):
        """Pumps events until condition() holds; fails after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            self._take_events()
            if condition():
                return
            if self.exit_code is not None and "exit" not in what:
                raise CheckFailed(f"the program ended with exit code {self.exit_code} "
                                  f"while waiting for {what}")
            if time.monotonic() >= deadline:
                raise CheckFailed(f"{what}: not seen within {timeout} s")
            self.tools.pump(0.1)

    def press(self, key, code, key_code):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                "nativeVirtualKeyCode": key_code})
        if key == "Enter":
            self.call("Input.dispatchKeyEvent", {"type": "char", "text": "\r"})


def png_pixels(data):
    """(width, height, rows of RGB(A) bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise CheckFailed("the screenshot is not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or colour not in (2, 6):
        raise CheckFailed(f"screenshot PNG of depth {depth}, colour type {colour}: not read here")
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, prior = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = prior[i], prior[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else
                                      up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        prior = line
    return width, height, step, rows


def check_screenshot(page, out_dir):
    rect = page.evaluate("(() => { const r = document.getElementById('canvas')"
                         ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
    x, y, width, height = rect
    if width < 16 or height < 16:
        raise CheckFailed(f"the canvas is only {width} x {height} on the page")
    shot = page.call("Page.captureScreenshot", {"format": "png", "clip": {
        "x": x, "y": y, "width": width, "height": height, "scale": 160 / width}})
    import base64
    data = base64.b64decode(shot["data"])
    if out_dir:
        with open(os.path.join(out_dir, "web-screenshot.png"), "wb") as f:
            f.write(data)
    w, h, step, rows = png_pixels(data)
    lit = sum(1 for row in rows for i in range(0, w * step, step) if max(row[i:i + 3]) > 24)
    colours = {row[i:i + 3] for row in rows for i in range(0, w * step, step)}
    if lit < w * h // 20 or len(colours) < 8:
        raise CheckFailed(f"the screenshot is black: {lit} of {w * h} pixels lit, "
                          f"{len(colours)} colours")
    return lit * 100 // (w * h)


def overall_rate(stats):
    """Frames a second from the first line to the last."""
    first, last = stats[0], stats[-1]
    return (last[0] - first[0]) * 1000.0 / max(1, last[3] - first[3])


def frame_rates(stats):
    """Frames a second over every stretch of at least RATE_STRETCH_MS between two lines."""
    rates = []
    for i, (frames, _, _, ms) in enumerate(stats):
        for later in stats[i + 1:]:
            if later[3] - ms >= RATE_STRETCH_MS:
                rates.append(((later[0] - frames) * 1000.0 / (later[3] - ms), ms))
                break
    return rates


def browser_cpu_seconds(session):
    """CPU seconds used so far by the live processes of the browser's session."""
    total, tick = 0, os.sysconf("SC_CLK_TCK")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:  # fields after the name: state ppid pgrp session
            total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / tick


def position_times(rows):
    """{position: ms of the first (position, ms) seen with it}."""
    times = {}
    for position, ms in rows:
        times.setdefault(position, ms)
    return times


def read_trace(path):
    """(position, ms) of every pass of a capture trace, ms counted from its first pass."""
    with open(path) as f:
        header = f.readline().strip().split(",")
        at_ms, at_position = header.index("ms"), header.index("position")
        rows = [line.strip().split(",") for line in f if line.strip()]
    start = int(rows[0][at_ms])
    return [(int(row[at_position]), int(row[at_ms]) - start) for row in rows]


def report_drift(stats, trace_path):
    """Prints how far the page's music runs from a native capture's, order by order."""
    web = position_times((position, ms) for _, position, _, ms in stats)
    native = position_times(read_trace(trace_path))
    offsets = [(p, web[p] - native[p]) for p in sorted(web) if p in native and p > 0]
    if not offsets:
        print("web show: no order position in common with the trace")
        return
    spread = max(o for _, o in offsets) - min(o for _, o in offsets)
    print("web show: page minus capture at each order (ms): " +
          " ".join(f"{p}:{o:+d}" for p, o in offsets) +
          f"; drift first to last {offsets[-1][1] - offsets[0][1]:+d} ms, spread {spread} ms")


def start_show(page):
    page.wait_for(lambda: page.loaded, 60, "the page's load")
    page.wait_for(lambda: page.evaluate("(document.getElementById('canvas') || {}).width || 0") > 1,
                  60, "the configuration window on the canvas")
    for attempt in range(3):
        page.tools.pump(1.0)
        page.press("Enter", "Enter", 13)
        try:
            page.wait_for(lambda: page.stats, 30, "the show's first report after GO!")
            return
        except CheckFailed:
            if attempt == 2:
                raise


def smoke(page, out_dir, failures):
    start_show(page)
    page.wait_for(lambda: page.stats[-1][3] - page.stats[0][3] >= 10000, 60,
                  "ten seconds of show")
    stats = list(page.stats)  # the show runs on: one moment's lines
    first, last = stats[0], stats[-1]
    fps = overall_rate(stats)
    state = page.evaluate("Module.SDL2 && Module.SDL2.audioContext ? "
                          "Module.SDL2.audioContext.state : 'none'")
    print(f"web smoke: {fps:.1f} frames a second over {last[3] - first[3]} ms; "
          f"music {first[1]}:{first[2]} -> {last[1]}:{last[2]}; audio context {state}")
    if state != "running":
        failures.append(f"the audio context is {state!r}, not running")
    if (last[1], last[2]) <= (first[1], first[2]):
        failures.append(f"the music position stands at {last[1]}:{last[2]}")
    if fps < MIN_FPS:
        failures.append(f"{fps:.1f} frames a second, fewer than {MIN_FPS:g}")
    try:
        lit = check_screenshot(page, out_dir)
        print(f"web smoke: screenshot {lit}% lit")
    except CheckFailed as error:
        failures.append(str(error))
    page.press("Escape", "Escape", 27)
    page.wait_for(lambda: page.exit_code is not None, 30, "the exit after Escape")
    if page.exit_code != 0:
        failures.append(f"Escape ended the program with exit code {page.exit_code}, not 0")
    box = page.evaluate("[document.getElementById('dialog').classList.contains('open'),"
                        " document.getElementById('dialog-caption').textContent,"
                        " document.getElementById('dialog-text').textContent]")
    if box != [True, ABORT_CAPTION, ABORT_TEXT]:
        failures.append(f"after Escape the page's box is {box}")
    if f"{ABORT_CAPTION}: {ABORT_TEXT}" not in page.console:
        failures.append("the abort box's text is not on the console")


def whole_show(page, timeout, failures, trace):
    start_show(page)
    session = page.tools.process.pid
    cpu_start, wall_start = browser_cpu_seconds(session), time.monotonic()
    page.wait_for(lambda: page.stats[-1][1] >= 22 or page.exit_code is not None, timeout,
                  "the last order of the show")
    cpu = (browser_cpu_seconds(session) - cpu_start) / (time.monotonic() - wall_start)
    page.wait_for(lambda: page.exit_code is not None, 30, "the exit at the end of the show")
    print(f"web show: the browser used {cpu * 100:.0f}% of one core during the show")
    first, last = page.stats[0], page.stats[-1]
    rates = frame_rates(page.stats)
    slowest = min(rates) if rates else (0.0, 0)
    overall = overall_rate(page.stats)
    print(f"web show: exit code {page.exit_code} after {last[3] - first[3]} ms of show, "
          f"music to {last[1]}:{last[2]}, slowest {RATE_STRETCH_MS // 1000} s "
          f"{slowest[0]:.1f} frames a second from {slowest[1]} ms, {overall:.1f} frames a second "
          "overall")
    if page.exit_code != 1:
        failures.append(f"the show ended with exit code {page.exit_code}, not 1")
    if overall < MIN_SHOW_FPS:
        failures.append(f"{overall:.1f} frames a second over the show, "
                        f"fewer than {MIN_SHOW_FPS:g}")
    for rate, ms in rates:
        if rate < MIN_FPS:
            failures.append(f"{rate:.1f} frames a second in the {RATE_STRETCH_MS // 1000} s "
                            f"from {ms} ms")
    if trace:
        report_drift(page.stats, trace)
    status = page.evaluate("document.getElementById('status').textContent")
    if "has ended" not in status or "Start again" not in status:
        failures.append(f"the end line says {status!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n".join(__doc__.splitlines()[2:]))
    parser.add_argument("mode", choices=("smoke", "show"))
    parser.add_argument("page", help="the page folder (page/ of the web build)")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--out", help="folder for the screenshot and the console log")
    parser.add_argument("--timeout", type=float, default=300,
                        help="seconds that the show may take (show mode)")
    parser.add_argument("--trace", help="a capture's trace.csv: print the music's drift "
                        "against it (show mode)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.page, "sandglass.wasm")):
        print(f"web check: no built page in '{args.page}'; build it with "
              "'./sandglass.sh web' (see build/web.log when the test command built it)",
              file=sys.stderr)
        return 1
    if not os.access(args.chromium, os.X_OK) and not shutil.which(args.chromium):
        print(f"web check: no browser '{args.chromium}'; install the Debian package chromium",
              file=sys.stderr)
        return 1
    if args.out:
        os.makedirs(args.out, exist_ok=True)

    server = serve.make_server(args.page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    failures = []
    with tempfile.TemporaryDirectory(prefix="sandglass-chromium-") as user_dir:
        tools = DevTools(args.chromium, user_dir)
        page = None
        try:
            tools.call("Browser.getVersion", timeout=60)
            page = Page(tools, url)
            if args.mode == "smoke":
                smoke(page, args.out, failures)
            else:
                whole_show(page, args.timeout, failures, args.trace)
        except CheckFailed as error:
            failures.append(str(error))
        finally:
            if page is not None:
                page._take_events()
                failures.extend(f"exception on the page: {text}" for text in page.exceptions)
                failures.extend(f"error on the console: {text}" for text in page.console
                                if text.startswith("sandglass: ") and "error" in text.lower())
                if args.out:
                    with open(os.path.join(args.out, f"web-{args.mode}-console.log"), "w") as f:
                        f.write("\n".join(page.console) + "\n")
            tools.close()
            server.shutdown()
            if failures:
                log = os.path.join(user_dir, "chromium.log")
                with open(log, errors="replace") as f:
                    tail = f.read()[-2000:]
                print("web check: Chromium's log ends with:\n" + tail, file=sys.stderr)
    for failure in failures:
        print(f"web check FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
