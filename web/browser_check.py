#!/usr/bin/python3
"""Plays the demo's page in headless Chromium and checks what a viewer would see.

Serves the page folder on 127.0.0.1, opens it in headless Chromium driven over the
DevTools protocol (--remote-debugging-pipe) (or Firefox, below), presses the keys a viewer would and reads
the page's console, where the program writes about once a second the music's
position ("sandglass: frames N position P row R ms T") and the frame service's own
count of drawn and skipped passes ("sandglass: passes drawn D skipped S at T").

  smoke   the start screen (its notice and Start; Enter starts and makes the audio
          context), the full screen at F, the configuration window at 500 x 400,
          1000 x 500, 1280 x 960 and 1920 x 1080 (never below its own size, every
          pixel column of one width), ten seconds of show judged by its own counts
          (the 30 ms grid kept, few passes skipped, the music at its tempo against
          the page's clock), with --capture the first picture of each row against
          the moment its sound is heard on the browser's output clock
          (getOutputTimestamp), a screenshot that is not black, the bytes transferred
          (compressed by web/serve.py), no missing file; then Escape: the abort box,
          exit code 0 and the end screen.
  static  the page from `python3 -m http.server` under /demos/sandglass/, with no
          isolation headers: the page's service worker isolates it with one reload,
          and the show plays; a browser without service workers is told why the
          page cannot play there.
  show    the whole show: exit code 1 at its end, its counts, the end screen with
          the last picture, "The demo has ended." and "Watch again".
  firefox the smoke's main path in headless Firefox (firefox-esr), driven over
          Marionette, with a private PulseAudio server for its sound: the start
          screen, Start, GO!, five seconds of show with the music moving, Escape.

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
import urllib.parse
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

    def __init__(self, tools, url, before=None, context=None):
        """Opens `url` in a new tab (of the browser context `context`), with the script
        `before` run first in every document (by default the picture-against-sound
        watch)."""
        self.tools = tools
        target = tools.call("Target.createTarget", {"url": "about:blank", **(
            {"browserContextId": context} if context else {})})["targetId"]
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
        self.url = url
        self.loads = 0
        self.navigations = 0  # of the tab's own document
        self.responses = {}   # request id: (url, status, Content-Encoding)
        self.transferred = 0  # bytes on the wire, headers included
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source": before or SYNC_WATCH})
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

    def settled(self, expression):
        """evaluate(), or False while a reload swaps the document under it."""
        try:
            return self.evaluate(expression)
        except CheckFailed:
            return False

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
            elif method == "Page.frameNavigated" and not params["frame"].get("parentId"):
                self.navigations += 1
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
        page.wait_for(lambda: page.evaluate(f"innerWidth === {width} && innerHeight === {height}"),
                      10, f"the window at {width} x {height}")
        page.tools.pump(0.3)  # the resize event, then the refit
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


# Watches, from the page's first moment, what the picture-against-sound check needs:
# each picture (the page's "sandglass-frame" event) and the next frame the browser
# paints after it; and, from SDL's audio node, the context time at which the music's
# first sound plays, with the output clock's stamps (getOutputTimestamp) that map the
# context's time to the page's.
SYNC_WATCH = """(() => {
  const sync = window.sandglassSync = { frames: [], paints: [], stamps: [], musicAt: null };
  window.addEventListener("sandglass-frame", (event) => sync.frames.push(
      [event.detail.position, event.detail.row, event.detail.at]));
  const paint = (t) => { if (sync.frames.length) sync.paints.push(t); requestAnimationFrame(paint); };
  requestAnimationFrame(paint);
  const native = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, "onaudioprocess");
  const create = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = create.apply(this, args), context = this;
    let handler = null;
    Object.defineProperty(node, "onaudioprocess", { configurable: true,
      get() { return handler; },
      set(fn) {
        handler = fn;
        native.set.call(node, fn && ((event) => {
          fn(event);
          if (sync.musicAt === null) {
            const data = event.outputBuffer.getChannelData(0);
            const first = data.findIndex((v) => v !== 0);
            if (first >= 0) sync.musicAt = event.playbackTime + first / context.sampleRate;
          }
          const stamp = context.getOutputTimestamp();
          if (stamp.performanceTime > 0) sync.stamps.push([stamp.contextTime, stamp.performanceTime]);
        }));
      } });
    return node;
  };
})()"""
# In step, with 30 ms frames, the first picture of a row comes 0..30 ms after its
# sound: over many rows of varying phase the median of (offset - 15 ms) is within
# SYNC_MEDIAN_MS of 0. In the page the show's frames and the music keep one clock,
# and a row is exactly four frames, so one run sees one phase of the frames against
# the rows: its median may lie anywhere in the frame, and half a frame more is
# allowed for it. The 5..95 % bound does not depend on the phase.
SYNC_MEDIAN_MS = 10
SYNC_PHASE_MS = FRAME_MS / 2
SYNC_SPREAD_MS = 25   # 5 % and 95 % of (offset - 15 ms) within this


def music_onset(capture, data):
    """Seconds from the song's start to its first sound, from the capture's WAV."""
    with tempfile.TemporaryDirectory(prefix="sandglass-onset-") as folder:
        wav = os.path.join(folder, "start.wav")
        run = subprocess.run([capture, "--data", data, "--wav", wav, "--until", "40"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        if run.returncode != 0:
            raise CheckFailed(f"the capture failed: {run.stderr.decode(errors='replace')[-300:]}")
        import wave
        with wave.open(wav) as w:
            rate, frames = w.getframerate(), w.readframes(w.getnframes())
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)
    first = next((i for i, v in enumerate(samples) if v), None)
    if first is None:
        raise CheckFailed("the capture's first pieces of music are silent")
    return first // 2 / rate


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * (len(ordered) - 1) + 0.5))]


def judge_sync(page, onset, what, failures):
    """The first picture of each row against the moment the row starts to be heard on
    the browser's output clock. In step, with 30 ms frames, the offsets spread over
    0..30 ms."""
    sync = page.evaluate("window.sandglassSync")
    if not sync or sync["musicAt"] is None or not sync["stamps"] or not sync["frames"]:
        failures.append(f"{what}: nothing seen of the picture against the sound "
                        f"({ {k: (len(v) if isinstance(v, list) else v) for k, v in (sync or {}).items()} })")
        return None
    stamps, paints = sync["stamps"], sync["paints"]

    def heard(context_time):  # on the page's clock, through the nearest output stamp
        ct, pt = min(stamps, key=lambda stamp: abs(stamp[0] - context_time))
        return pt + (context_time - ct) * 1000.0

    song_start = sync["musicAt"] - onset
    # Each picture's paint: the browser's next frame after it was handed over. The
    # bound is judged at the handing plus the run's median delay to the paint, the
    # delay the show allows for: on a loaded machine single paints come a frame or
    # two late, which is the browser's and is printed beside.
    handed, painted, paint = [], [], 0
    for position, row, at in sync["frames"]:
        while paint < len(paints) and paints[paint] <= at:
            paint += 1
        if paint == len(paints):
            break
        handed.append((position * 64 + row, position, at))
        painted.append(paints[paint])
    delay = percentile([p - h[2] for p, h in zip(painted, handed)], 0.5) if handed else 0
    offsets, late, seen = [], [], set()
    for (index, position, at), paint_at in zip(handed, painted):
        if index in seen or index == 0 or position >= 22:
            continue
        seen.add(index)
        sound = heard(song_start + index * ROW_MS / 1000.0)
        offsets.append(at + delay - sound)
        late.append(paint_at - sound)
    if len(offsets) < 20:
        failures.append(f"{what}: only {len(offsets)} rows seen for the picture against the sound")
        return None
    centred = [o - FRAME_MS / 2 for o in offsets]
    median, low, high = percentile(centred, 0.5), percentile(centred, 0.05), percentile(centred, 0.95)
    print(f"{what}: first picture of a row minus its sound on the output clock, over "
          f"{len(offsets)} rows: median {percentile(offsets, 0.5):+.1f} ms, 5..95 % "
          f"{percentile(offsets, 0.05):+.1f}..{percentile(offsets, 0.95):+.1f} ms "
          f"(minus 15 ms: {median:+.1f}, {low:+.1f}..{high:+.1f}); the paint "
          f"{delay:.1f} ms after the handing (median); at each real paint: median "
          f"{percentile(late, 0.5):+.1f}, 5..95 % {percentile(late, 0.05):+.1f}.."
          f"{percentile(late, 0.95):+.1f} ms")
    if abs(median) > SYNC_MEDIAN_MS + SYNC_PHASE_MS or low < -SYNC_SPREAD_MS \
            or high > SYNC_SPREAD_MS:
        failures.append(f"{what}: picture against sound {median:+.1f} ms median, "
                        f"{low:+.1f}..{high:+.1f} ms 5..95 % (each minus 15 ms), beyond "
                        f"±{SYNC_MEDIAN_MS + SYNC_PHASE_MS:g} and ±{SYNC_SPREAD_MS} ms")
    return median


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
    page.wait_for(lambda: page.settled("window.crossOriginIsolated === true && "
                                       "document.readyState === 'complete' && "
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


def smoke(page, out_dir, failures, onset):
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
    if onset is not None:
        judge_sync(page, onset, "web smoke", failures)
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
    print(f"web static: isolated after {page.navigations} loads of the page")
    if page.navigations != 2:
        failures.append(f"the page loaded {page.navigations} times, not twice (one reload)")
    press_go(page)
    page.wait_for(lambda: page.stats[-1][3] - page.stats[0][3] >= 3000, 30,
                  "three seconds of show")
    first, last = page.stats[0], page.stats[-1]
    print(f"web static: music {first[1]}:{first[2]} -> {last[1]}:{last[2]}")
    if (last[1], last[2]) <= (first[1], first[2]):
        failures.append(f"the music position stands at {last[1]}:{last[2]}")
    page.press("Escape", "Escape", 27)
    page.wait_for(lambda: page.exit_code is not None, 30, "the exit after Escape")
    # A browser without service workers, in a profile of its own: the page says why
    # it cannot play and does not start.
    context = page.tools.call("Target.createBrowserContext")["browserContextId"]
    bare = Page(page.tools, page.url, context=context,
                before="delete Navigator.prototype.serviceWorker;")
    bare.wait_for(lambda: bare.loaded, 60, "the page's load without service workers")
    bare.tools.pump(1.0)
    said = bare.evaluate("[document.getElementById('status').textContent,"
                         " document.getElementById('start-button').disabled,"
                         " typeof Module.callMain, window.crossOriginIsolated]")
    print(f"web static: without service workers the page says {said[0]!r}")
    if "cannot run here" not in said[0] or not said[1] or said[2] != "undefined" or said[3]:
        failures.append(f"without service workers the page shows {said}")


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
    if page.navigations != 1:
        failures.append(f"the page loaded {page.navigations} times during the show, not once")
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


class Marionette:
    """Firefox driven over Marionette, its remote protocol (length-prefixed JSON over
    TCP): headless, in a profile of its own that allows sound without a gesture of a
    person's and picks a free port."""

    PREFS = {"marionette.port": 0, "media.autoplay.default": 0,
             "media.autoplay.block-webaudio": False,
             "browser.shell.checkDefaultBrowser": False,
             "datareporting.policy.dataSubmissionEnabled": False,
             "toolkit.telemetry.reportingpolicy.firstRun": False,
             "browser.startup.homepage_override.mstone": "ignore"}
    KEYS = {"Enter": "\ue007", "Escape": "\ue00c"}

    def __init__(self, firefox, work_dir):
        self.profile = os.path.join(work_dir, "profile")
        os.makedirs(self.profile)
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            f.writelines(f"user_pref({json.dumps(k)}, {json.dumps(v)});\n"
                         for k, v in self.PREFS.items())
        self.log = os.path.join(work_dir, "firefox.log")
        self.process = subprocess.Popen(
            [firefox, "--headless", "--marionette", "--no-remote", "--profile", self.profile,
             "about:blank"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(self.log, "wb"), start_new_session=True)
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + 60
        while not os.path.exists(port_file):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise CheckFailed("Firefox did not open its Marionette port within 60 s")
            time.sleep(0.2)
        time.sleep(0.2)  # the file is written before its number
        with open(port_file) as f:
            port = int(f.read().strip())
        import socket
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=60)
        self._buffer = b""
        self._next_id = 0
        self._receive()  # the greeting
        session = self.call("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {}}})
        self.capabilities = (session or {}).get("capabilities", {})

    def _receive(self):
        while b":" not in self._buffer:
            self._fill()
        length, _, rest = self._buffer.partition(b":")
        while len(rest) < int(length):
            self._fill()
            length, _, rest = self._buffer.partition(b":")
        self._buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def _fill(self):
        chunk = self.socket.recv(1 << 16)
        if not chunk:
            raise CheckFailed("Firefox closed its Marionette connection (did it crash?)")
        self._buffer += chunk

    def call(self, command, params=None):
        self._next_id += 1
        data = json.dumps([0, self._next_id, command, params or {}]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            kind, ident, error, result = self._receive()
            if kind == 1 and ident == self._next_id:
                break
        if error:
            raise CheckFailed(f"Firefox: {command} failed: {error.get('message', error)}")
        return result.get("value", result) if isinstance(result, dict) else result

    def evaluate(self, expression):
        return self.call("WebDriver:ExecuteScript",
                         {"script": f"return {expression};", "args": []})

    def press(self, key):
        value = self.KEYS.get(key, key)
        self.call("WebDriver:PerformActions", {"actions": [{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})

    def wait_for(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() >= deadline:
                raise CheckFailed(f"Firefox: {what}: not seen within {timeout} s")
            time.sleep(0.2)

    def close(self):
        try:
            self.socket.close()
        except (AttributeError, OSError):
            pass
        try:
            os.killpg(self.process.pid, 9)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=30)


def firefox_smoke(firefox, url, failures):
    """The start screen, Start, GO! and five seconds of show in headless Firefox, then
    Escape: the abort box and the end screen."""
    fox = firefox
    fox.call("WebDriver:Navigate", {"url": url})
    fox.wait_for(lambda: fox.evaluate("window.crossOriginIsolated && "
                                      "document.getElementById('start').classList.contains('open')"),
                 60, "the isolated page's start screen")
    screen = fox.evaluate(START_SCREEN)
    if NOTICE not in screen["text"] or screen["button"] != "Start":
        failures.append(f"Firefox: the start screen is {screen}")
    fox.press("Enter")
    fox.wait_for(lambda: fox.evaluate("Module.sandglassReady === true && "
                                      "document.getElementById('canvas').width > 1"),
                 60, "the configuration window")
    time.sleep(1.0)
    for attempt in range(3):
        fox.press("Enter")
        try:
            fox.wait_for(lambda: fox.evaluate("!!Module.sandglassStats"), 30, "the show's first report")
            break
        except CheckFailed:
            if attempt == 2:
                raise
    first = fox.evaluate("Module.sandglassStats")
    fox.wait_for(lambda: fox.evaluate("Module.sandglassStats.ms") - first["ms"] >= 5000, 30,
                 "five seconds of show")
    last = fox.evaluate("Module.sandglassStats")
    state = fox.evaluate(AUDIO_STATE)
    status = fox.evaluate("document.getElementById('status').textContent")
    version = fox.capabilities
    print(f"web firefox: {version.get('browserName', 'firefox')} "
          f"{version.get('browserVersion', '?')}: music {first['position']}:{first['row']} -> "
          f"{last['position']}:{last['row']}, {last['frames'] - first['frames']} frames in "
          f"{last['ms'] - first['ms']} ms; audio context {state}; status {status!r}")
    if (last["position"], last["row"]) <= (first["position"], first["row"]):
        failures.append(f"Firefox: the music position stands at {last['position']}:{last['row']}")
    if state != "running":
        failures.append(f"Firefox: the audio context is {state!r}, not running")
    if status != "Playing":
        failures.append(f"Firefox: during the show the status line says {status!r}")
    fox.press("Escape")
    fox.wait_for(lambda: fox.evaluate(END_SCREEN)["open"], 30, "the end screen after Escape")
    box = fox.evaluate("document.getElementById('dialog-caption').textContent + ': ' + "
                       "document.getElementById('dialog-text').textContent")
    if box != f"{ABORT_CAPTION}: {ABORT_TEXT}":
        failures.append(f"Firefox: after Escape the box says {box!r}")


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


def report(failures):
    for failure in failures:
        print(f"web check FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


class PrivateSound:
    """A PulseAudio server of the check's own with a null sink: headless Firefox keeps
    an audio context suspended when it finds no sound server."""

    def __init__(self, work_dir):
        pulseaudio = shutil.which("pulseaudio")
        if not pulseaudio:
            raise CheckFailed("no pulseaudio for Firefox's sound; install the Debian "
                              "package pulseaudio")
        folder = os.path.join(work_dir, "pulse")
        os.makedirs(folder)
        self.socket = os.path.join(folder, "native")
        environment = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder)
        self.process = subprocess.Popen(
            [pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "-L", "module-null-sink sink_name=check rate=48000",
             "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(folder, "pulseaudio.log"), "wb"), start_new_session=True)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise CheckFailed("the private PulseAudio server did not start (see "
                                  f"{folder}/pulseaudio.log)")
            time.sleep(0.1)
        os.environ["PULSE_SERVER"] = f"unix:{self.socket}"

    def close(self):
        os.environ.pop("PULSE_SERVER", None)
        try:
            os.killpg(self.process.pid, 9)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=30)


def firefox_main(firefox, url, work_dir, server, failures):
    fox = sound = None
    try:
        sound = PrivateSound(work_dir)
        fox = Marionette(firefox, work_dir)
        firefox_smoke(fox, url, failures)
    except (CheckFailed, OSError) as error:
        failures.append(str(error))
    finally:
        if fox:
            fox.close()
        if sound:
            sound.close()
        server.shutdown()
        if failures and os.path.exists(os.path.join(work_dir, "firefox.log")):
            with open(os.path.join(work_dir, "firefox.log"), errors="replace") as f:
                print("web check: Firefox's log ends with:\n" + f.read()[-2000:], file=sys.stderr)
    return report(failures)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n".join(__doc__.splitlines()[2:]))
    parser.add_argument("mode", choices=("smoke", "static", "show", "firefox"))
    parser.add_argument("page", help="the page folder (page/ of the web build)")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--firefox", default=shutil.which("firefox-esr") or "firefox-esr")
    parser.add_argument("--out", help="folder for the screenshots and the console log")
    parser.add_argument("--capture", help="the capture program: with --data, the picture "
                        "is judged against the sound (smoke mode)")
    parser.add_argument("--data", help="the demo folder for --capture")
    parser.add_argument("--audio", help="Audio Config presets for the page, e.g. buffer=100")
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
    browser, package = ((args.firefox, "firefox-esr") if args.mode == "firefox"
                        else (args.chromium, "chromium"))
    if not os.access(browser, os.X_OK) and not shutil.which(browser):
        print(f"web check: no browser '{browser}'; install the Debian package {package}",
              file=sys.stderr)
        return 1
    if args.out:
        os.makedirs(args.out, exist_ok=True)

    failures = []
    onset = None
    if args.capture:
        try:
            onset = music_onset(args.capture, args.data or ".")
        except (CheckFailed, OSError, subprocess.TimeoutExpired) as error:
            print(f"web check FAILED: the music's first sound: {error}", file=sys.stderr)
            return 1
    query = "?" + urllib.parse.urlencode({"audio": args.audio}) if args.audio else ""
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
        url += query
        if args.mode == "firefox":
            return firefox_main(args.firefox, url, work_dir, server, failures)
        user_dir = os.path.join(work_dir, "chromium")
        os.makedirs(user_dir)
        tools = DevTools(args.chromium, user_dir)
        page = None
        try:
            tools.call("Browser.getVersion", timeout=60)
            page = Page(tools, url)
            if args.mode == "smoke":
                smoke(page, args.out, failures, onset)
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
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
