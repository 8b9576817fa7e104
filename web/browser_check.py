#!/usr/bin/python3
"""Plays the demo's page in headless Chromium and checks what a viewer would see.

Serves the page folder on 127.0.0.1, opens it in headless Chromium driven over the
DevTools protocol (--remote-debugging-pipe), presses the keys a viewer would and reads
the page's console, where the program writes about once a second the music's
position ("sandglass: frames N position P row R ms T") and the frame service's own
count of drawn and skipped passes ("sandglass: passes drawn D skipped S at T").

  smoke   the start screen (its notice and Start; Enter starts and makes the audio
          context), the full screen at F, the configuration window at 500 x 400,
          1000 x 500, 1280 x 960 and 1920 x 1080 (never below its own size, every
          pixel column of one width), ten seconds of show judged by its own counts
          (the 30 ms grid kept, few passes skipped, the music at its tempo against
          the page's clock), a screenshot that is not black, the bytes transferred
          (compressed by web/serve.py), no missing file; then Escape: the abort box,
          exit code 0 and the end screen.
  static  the page from `python3 -m http.server` under /demos/sandglass/, with no
          isolation headers: the page's service worker isolates it with one reload,
          and the show plays.
  show    the whole show: exit code 1 at its end, its counts, the end screen with
          the last picture, "The demo has ended." and "Watch again".

Exits 0 when every check passed, 1 when one failed (each failure is printed), 2 on
bad usage. Every wait has a time limit. Uses only Python's standard library.
"""
import argparse
import base64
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
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve  # noqa: E402  (the page server beside this file)

STATS = re.compile(r"^sandglass: frames (\d+) position (\d+) row (\d+) ms (\d+)$")
PASSES = re.compile(r"^sandglass: passes drawn (\d+) skipped (\d+) at (\d+)$")
EXIT = re.compile(r"^sandglass: exit code (-?\d+)$")
ABORT_CAPTION = "User interruption"
ABORT_TEXT = "Demonstration aborted, darn it..."
NOTICE = "This demo contains flashing images"
FRAME_MS = 30    # the show's frame grid
ROW_MS = 120     # a row of the music: speed 6 at 125 BPM, the whole song
# The show's own counts over a stretch: passes on the 30 ms grid and rows of music
# against the page's clock, each within this share of what the clock gives. A pass
# behind the grid is skipped, not lost, so the grid holds even on a loaded machine.
PACE_TOLERANCE = 0.08
MAX_SKIPPED_SMOKE = 0.25  # the first seconds share the machine with the test start
MAX_SKIPPED_SHOW = 0.10
MAX_TRANSFER = 2_500_000  # bytes of the page's first load
SIZES = ((500, 400), (1000, 500), (1280, 960), (1920, 1080))


class CheckFailed(Exception):
    pass


class DevTools:
    """A DevTools protocol client over Chromium's pipe (fd 3 in, fd 4 out, NUL-separated)."""

    def __init__(self, chromium, user_dir, size=(1024, 768)):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        flags = ["--headless", "--no-sandbox", "--enable-unsafe-swiftshader",
                 "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                 "--mute-audio", f"--window-size={size[0]},{size[1]}",
                 f"--user-data-dir={user_dir}"]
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
    """One page of the browser, with its console lines, exceptions and network
    answers collected."""

    def __init__(self, tools, url):
        self.tools = tools
        target = tools.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = tools.call("Target.attachToTarget",
                                  {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Network"):
            self.call(f"{domain}.enable")
        self._seen = 0
        self.console = []     # text of every console call, in order
        self.exceptions = []  # description of every uncaught exception
        self.stats = []       # (frames, position, row, ms) from the program's lines
        self.passes = []      # (drawn, skipped, ms) from the frame service's lines
        self.exit_code = None
        self.loads = 0
        self.responses = {}   # request id: (url, status, Content-Encoding)
        self.transferred = 0  # bytes on the wire, headers included
        self.call("Page.navigate", {"url": url})

    @property
    def loaded(self):
        return self.loads > 0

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
                elif match := PASSES.match(text):
                    self.passes.append(tuple(int(g) for g in match.groups()))
                elif match := EXIT.match(text):
                    self.exit_code = int(match.group(1))
            elif method == "Page.loadEventFired":
                self.loads += 1
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                described = details.get("exception", {}).get("description")
                self.exceptions.append(described or details.get("text", "?"))
            elif method == "Network.responseReceived":
                response = params["response"]
                headers = {k.lower(): v for k, v in response.get("headers", {}).items()}
                self.responses[params["requestId"]] = (
                    response["url"], response["status"], headers.get("content-encoding", ""))
            elif method == "Network.loadingFinished":
                self.transferred += int(params.get("encodedDataLength", 0))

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

    def press(self, key, code, key_code, modifiers=0):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                "nativeVirtualKeyCode": key_code, "modifiers": modifiers})
            if key == "Enter" and kind == "rawKeyDown":
                self.call("Input.dispatchKeyEvent", {"type": "char", "text": "\r",
                                                     "modifiers": modifiers})

    def shoot(self, selector, scale=1.0):
        """A PNG of the element's box on the page (beyond the window when it scrolls)."""
        x, y, width, height = self.evaluate(
            f"(() => {{ const r = document.querySelector({json.dumps(selector)})"
            ".getBoundingClientRect(); return [r.x + scrollX, r.y + scrollY, r.width, r.height]; })()")
        if width < 16 or height < 16:
            raise CheckFailed(f"{selector} is only {width} x {height} on the page")
        shot = self.call("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": x, "y": y, "width": width, "height": height, "scale": scale}})
        return base64.b64decode(shot["data"])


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




def lit_share(data):
    """Percent of a screenshot's pixels that are not near black; fails when it looks black."""
    w, h, step, rows = png_pixels(data)
    lit = sum(1 for row in rows for i in range(0, w * step, step) if max(row[i:i + 3]) > 24)
    colours = {row[i:i + 3] for row in rows for i in range(0, w * step, step)}
    if lit < w * h // 20 or len(colours) < 8:
        raise CheckFailed(f"the screenshot is black: {lit} of {w * h} pixels lit, "
                          f"{len(colours)} colours")
    return lit * 100 // (w * h)


def uneven_columns(data, scale, width):
    """What is wrong with a screenshot of a canvas `width` pixels wide shown at `scale`
    device pixels a pixel: its width, or the columns where one picture pixel changes
    to the next other than at a multiple of `scale`. None when every column is even."""
    w, _, step, rows = png_pixels(data)
    if w != width * scale:
        return f"{w} pixels wide, not {width} x {scale}"
    changes = [x for x in range(1, w)
               if any(row[(x - 1) * step:x * step] != row[x * step:(x + 1) * step]
                      for row in rows)]
    odd = [x for x in changes if x % scale]
    if not changes:
        return "no picture on it"
    return f"columns change at {odd[:8]}, not at multiples of {scale}" if odd else None


def canvas_state(page):
    return page.evaluate("""(() => { const c = document.getElementById('canvas'),
        s = document.getElementById('screen'), r = c.getBoundingClientRect();
        return {width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height,
                scale: Number(document.getElementById('stage').dataset.scale),
                scrolls: s.scrollWidth > s.clientWidth || s.scrollHeight > s.clientHeight}; })()""")


def check_sizes(page, out_dir, failures):
    """The configuration window at each window size: whole multiples, never below 1x."""
    for width, height in SIZES:
        page.call("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        page.wait_for(lambda: canvas_state(page)["cssWidth"] ==
                      canvas_state(page)["width"] * canvas_state(page)["scale"], 10,
                      f"the canvas refitted at {width} x {height}")
        state = canvas_state(page)
        data = page.shoot("#canvas")
        if out_dir:
            with open(os.path.join(out_dir, f"web-config-{width}x{height}.png"), "wb") as f:
                f.write(data)
        print(f"web smoke: at {width} x {height} the configuration window "
              f"({state['width']} x {state['height']}) is drawn {state['scale']}x"
              f"{', the page scrolls' if state['scrolls'] else ''}")
        if state["cssWidth"] < state["width"] or state["cssHeight"] < state["height"]:
            failures.append(f"at {width} x {height} the configuration window is drawn "
                            f"{state['cssWidth']} x {state['cssHeight']}, below its size")
        if problem := uneven_columns(data, state["scale"], state["width"]):
            failures.append(f"at {width} x {height} the configuration window: {problem}")
    page.call("Emulation.clearDeviceMetricsOverride")


def judge_counts(page, what, max_skipped, failures):
    """The show's own counts over the lines seen: the frame grid, the skipped passes and
    the music's tempo against the page's clock."""
    passes = page.passes
    stats = [s for s in page.stats if s[1] < 22]  # the song's end holds its last row
    if len(passes) < 2 or len(stats) < 2:
        failures.append(f"{what}: too few report lines ({len(passes)} and {len(stats)})")
        return
    (d0, s0, t0), (d1, s1, t1) = passes[0], passes[-1]
    count, skipped = (d1 + s1) - (d0 + s0), s1 - s0
    grid = count * FRAME_MS / max(1, t1 - t0)
    first, last = stats[0], stats[-1]
    rows = (last[1] * 64 + last[2]) - (first[1] * 64 + first[2])
    tempo = rows * ROW_MS / max(1, last[3] - first[3])
    print(f"{what}: {count} passes in {t1 - t0} ms ({grid:.3f} of the 30 ms grid), "
          f"{skipped} skipped ({skipped * 100 / max(1, count):.1f}%); {rows} rows of music "
          f"in {last[3] - first[3]} ms ({tempo:.3f} of the tempo)")
    if abs(grid - 1) > PACE_TOLERANCE:
        failures.append(f"{what}: the frame service made {count} passes in {t1 - t0} ms, "
                        f"{grid:.2f} of its grid")
    if skipped > max_skipped * count:
        failures.append(f"{what}: {skipped} of {count} passes skipped, more than "
                        f"{max_skipped:.0%}")
    if abs(tempo - 1) > PACE_TOLERANCE:
        failures.append(f"{what}: the music went {rows} rows in {last[3] - first[3]} ms, "
                        f"{tempo:.2f} of its tempo")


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


START_SCREEN = """(() => { const s = document.getElementById('start');
    return {open: s.classList.contains('open'), text: s.textContent,
            button: document.getElementById('start-button').textContent,
            enabled: !document.getElementById('start-button').disabled,
            canvasShown: !document.getElementById('canvas').classList.contains('hidden')}; })()"""
AUDIO_STATE = ("Module.SDL2 && Module.SDL2.audioContext ? "
               "Module.SDL2.audioContext.state : 'none'")
END_SCREEN = """(() => { const last = document.getElementById('last-picture');
    return {open: document.getElementById('end').classList.contains('open'),
            text: document.getElementById('end-text').textContent,
            again: document.getElementById('again').textContent,
            status: document.getElementById('status').textContent,
            picture: last ? [last.width, last.height] : null}; })()"""


def start_screen(page, failures):
    """The start screen, then Enter: the audio context made in that gesture."""
    page.wait_for(lambda: page.loaded, 60, "the page's load")
    page.wait_for(lambda: page.evaluate("window.crossOriginIsolated === true && "
                                        "!document.getElementById('start').dataset.blocked"),
                  60, "an isolated page")
    screen = page.evaluate(START_SCREEN)
    if not screen["open"] or NOTICE not in screen["text"] or screen["button"] != "Start" \
            or not screen["enabled"] or screen["canvasShown"]:
        failures.append(f"the start screen is {screen}")
    page.press("Enter", "Enter", 13)
    page.wait_for(lambda: not page.evaluate(START_SCREEN)["open"], 10, "Start taken")
    page.wait_for(lambda: page.evaluate(AUDIO_STATE) == "running", 10,
                  "the audio context running after Start")


def press_go(page):
    """Enter in the configuration window, once it is drawn; again if it was early."""
    page.wait_for(lambda: page.evaluate("Module.sandglassReady === true && "
                                        "document.getElementById('canvas').width > 1"),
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


def check_fullscreen(page, failures):
    """F asks for the browser's full screen for the stage; F again leaves it."""
    page.press("f", "KeyF", 70)
    page.wait_for(lambda: page.evaluate("Module.sandglassFullscreenAsked > 0"), 5,
                  "the full-screen request at F")
    page.tools.pump(0.5)
    element = page.evaluate("document.fullscreenElement && document.fullscreenElement.id")
    print(f"web smoke: F asked for the full screen; the browser shows {element or 'no element'} "
          "full screen")
    if element not in ("stage", None):
        failures.append(f"F put {element!r} into the full screen, not the stage")
    if element:
        page.press("f", "KeyF", 70)
        page.wait_for(lambda: not page.evaluate("document.fullscreenElement"), 5,
                      "the full screen left at F")


def smoke(page, out_dir, failures):
    start_screen(page, failures)
    check_fullscreen(page, failures)
    page.wait_for(lambda: page.evaluate("Module.sandglassReady === true && "
                                        "document.getElementById('canvas').width > 1"),
                  60, "the configuration window on the canvas")
    page.tools.pump(1.0)
    check_sizes(page, out_dir, failures)
    press_go(page)
    page.wait_for(lambda: page.stats[-1][3] - page.stats[0][3] >= 10000 and
                  len(page.passes) >= 2, 60, "ten seconds of show")
    first, last = page.stats[0], page.stats[-1]
    state, status = page.evaluate(AUDIO_STATE), page.evaluate(
        "document.getElementById('status').textContent")
    print(f"web smoke: music {first[1]}:{first[2]} -> {last[1]}:{last[2]}; audio context "
          f"{state}; status {status!r}")
    if state != "running":
        failures.append(f"the audio context is {state!r}, not running")
    if status != "Playing":
        failures.append(f"during the show the status line says {status!r}")
    judge_counts(page, "web smoke", MAX_SKIPPED_SMOKE, failures)
    try:
        data = page.shoot("#canvas")
        if out_dir:
            with open(os.path.join(out_dir, "web-screenshot.png"), "wb") as f:
                f.write(data)
        show = canvas_state(page)
        print(f"web smoke: the show's canvas {show['width']} x {show['height']} drawn "
              f"{show['scale']}x, {lit_share(data)}% lit")
        if problem := uneven_columns(data, show["scale"], show["width"]):
            failures.append(f"the show's canvas: {problem}")
    except CheckFailed as error:
        failures.append(str(error))
    check_transfer(page, failures)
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
    end = page.evaluate(END_SCREEN)
    if not end["open"] or end["text"] != "The show was stopped." or end["again"] != "Watch again":
        failures.append(f"after Escape the end screen is {end}")


def check_transfer(page, failures):
    """What the first load cost on the wire, and no file missing."""
    page._take_events()
    missing = [url for url, status, _ in page.responses.values() if status >= 400]
    encoded = sorted(os.path.basename(url) for url, _, encoding in page.responses.values()
                     if encoding)
    print(f"web smoke: {page.transferred} bytes transferred for {len(page.responses)} "
          f"files; compressed: {', '.join(encoded) or 'none'}")
    if missing:
        failures.append(f"files not found: {missing}")
    if page.transferred > MAX_TRANSFER:
        failures.append(f"{page.transferred} bytes transferred, more than {MAX_TRANSFER}")
    if "sandglass.wasm" not in encoded:
        failures.append("sandglass.wasm came uncompressed")


def static_host(page, failures):
    """The page from a plain static server: isolated by its service worker."""
    start_screen(page, failures)
    print(f"web static: isolated after {page.loads} loads")
    if page.loads != 2:
        failures.append(f"the page loaded {page.loads} times, not twice (one reload)")
    press_go(page)
    page.wait_for(lambda: page.stats[-1][3] - page.stats[0][3] >= 3000, 30,
                  "three seconds of show")
    first, last = page.stats[0], page.stats[-1]
    print(f"web static: music {first[1]}:{first[2]} -> {last[1]}:{last[2]}")
    if (last[1], last[2]) <= (first[1], first[2]):
        failures.append(f"the music position stands at {last[1]}:{last[2]}")
    page.press("Escape", "Escape", 27)
    page.wait_for(lambda: page.exit_code is not None, 30, "the exit after Escape")


def whole_show(page, timeout, failures, trace, out_dir):
    start_screen(page, failures)
    press_go(page)
    session = page.tools.process.pid
    cpu_start, wall_start = browser_cpu_seconds(session), time.monotonic()
    page.wait_for(lambda: page.stats[-1][1] >= 22 or page.exit_code is not None, timeout,
                  "the last order of the show")
    cpu = (browser_cpu_seconds(session) - cpu_start) / (time.monotonic() - wall_start)
    page.wait_for(lambda: page.exit_code is not None, 30, "the exit at the end of the show")
    first, last = page.stats[0], page.stats[-1]
    print(f"web show: exit code {page.exit_code} after {last[3] - first[3]} ms of show, "
          f"music to {last[1]}:{last[2]}; the browser used {cpu * 100:.0f}% of one core")
    if page.exit_code != 1:
        failures.append(f"the show ended with exit code {page.exit_code}, not 1")
    judge_counts(page, "web show", MAX_SKIPPED_SHOW, failures)
    if trace:
        report_drift(page.stats, trace)
    end = page.evaluate(END_SCREEN)
    if not end["open"] or end["text"] != "The demo has ended." or end["again"] != "Watch again" \
            or end["status"] != "The demo has ended." or not end["picture"]:
        failures.append(f"the end screen is {end}")
    else:
        try:
            data = page.shoot("#last-picture")
            if out_dir:
                with open(os.path.join(out_dir, "web-end.png"), "wb") as f:
                    f.write(data)
            print(f"web show: the end screen's last picture {end['picture']}, "
                  f"{lit_share(data)}% lit")
        except CheckFailed as error:
            failures.append(f"the end screen's picture: {error}")


class StaticServer:
    """`python3 -m http.server` serving a folder that holds the page at /demos/sandglass/."""

    def __init__(self, page_dir, work_dir):
        root = os.path.join(work_dir, "site")
        os.makedirs(os.path.join(root, "demos"))
        os.symlink(os.path.abspath(page_dir), os.path.join(root, "demos", "sandglass"))
        self.process = subprocess.Popen(
            [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
             "--directory", root], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, start_new_session=True)
        line = ""
        ready, _, _ = select.select([self.process.stdout], [], [], 30)
        if ready:
            line = self.process.stdout.readline()
        match = re.search(r"port (\d+)", line)
        if not match:
            self.close()
            raise CheckFailed(f"python3 -m http.server did not start: {line!r}")
        self.url = f"http://127.0.0.1:{match.group(1)}/demos/sandglass/"

    def close(self):
        self.process.kill()
        self.process.wait(timeout=30)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n".join(__doc__.splitlines()[2:]))
    parser.add_argument("mode", choices=("smoke", "static", "show"))
    parser.add_argument("page", help="the page folder (page/ of the web build)")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--out", help="folder for the screenshots and the console log")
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

    failures = []
    with tempfile.TemporaryDirectory(prefix="sandglass-chromium-") as work_dir:
        server = static = None
        if args.mode == "static":
            try:
                static = StaticServer(args.page, work_dir)
            except CheckFailed as error:
                print(f"web check FAILED: {error}", file=sys.stderr)
                return 1
            url = static.url
            with urllib.request.urlopen(url, timeout=30) as answer:
                sent = [h for h in ("Cross-Origin-Opener-Policy", "Cross-Origin-Embedder-Policy")
                        if answer.headers.get(h)]
            if sent:
                failures.append(f"the static server sends {sent}")
        else:
            server = serve.make_server(args.page)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            url = f"http://127.0.0.1:{server.server_address[1]}/"
        user_dir = os.path.join(work_dir, "chromium")
        os.makedirs(user_dir)
        tools = DevTools(args.chromium, user_dir)
        page = None
        try:
            tools.call("Browser.getVersion", timeout=60)
            page = Page(tools, url)
            if args.mode == "smoke":
                smoke(page, args.out, failures)
            elif args.mode == "static":
                static_host(page, failures)
            else:
                whole_show(page, args.timeout, failures, args.trace, args.out)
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
            if server:
                server.shutdown()
            if static:
                static.close()
            if failures:
                with open(os.path.join(user_dir, "chromium.log"), errors="replace") as f:
                    tail = f.read()[-2000:]
                print("web check: Chromium's log ends with:\n" + tail, file=sys.stderr)
    for failure in failures:
        print(f"web check FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
