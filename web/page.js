// The page around the demo: cross-origin isolation on any static host (through
// isolate.js), the start screen that unlocks the sound, full screen, the canvas at
// whole multiples of its own pixels, the status line, the program's boxes and the end
// screen with the last picture. Then it loads sandglass.js, which reads Module.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas"), stage = $("stage"), screenArea = $("screen");
  const startScreen = $("start"), endScreen = $("end"), dialog = $("dialog");
  const soundLine = $("sound"), statusLine = $("status");
  const AGAIN = "sandglass-again", RELOADED = "sandglass-isolation-reload";

  // --- The canvas at whole multiples ----------------------------------------------
  // Each pixel of the program's canvas becomes k x k device pixels, k whole and at
  // least 1, so every pixel column is as wide as the next; when even 1x does not fit,
  // the page scrolls.
  function fit() {
    const full = document.fullscreenElement === stage;
    const freeWidth = full ? window.innerWidth : screenArea.clientWidth;
    const freeHeight = full ? window.innerHeight : screenArea.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    const width = canvas.width || 320, height = canvas.height || 200;
    const k = Math.max(1, Math.floor(Math.min(freeWidth * ratio / width,
                                              freeHeight * ratio / height)));
    canvas.style.width = width * k / ratio + "px";
    canvas.style.height = height * k / ratio + "px";
    stage.style.minWidth = full ? "" : width * k / ratio + "px";
    stage.style.minHeight = full ? "" : height * k / ratio + "px";
    stage.dataset.scale = k;
  }
  window.addEventListener("resize", fit);
  document.addEventListener("fullscreenchange", fit);
  new MutationObserver(fit).observe(canvas, { attributes: true, attributeFilter: ["width", "height"] });

  // --- Full screen ----------------------------------------------------------------
  // The stage (canvas, boxes, end screen) goes full screen; it needs a gesture of its
  // own, so only the button and the keys ask for it. The browser's own key leaves it.
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!stage.requestFullscreen) {
      showStatus("This browser has no full screen for pages.");
      return;
    }
    Module.sandglassFullscreenAsked = (Module.sandglassFullscreenAsked || 0) + 1;
    stage.requestFullscreen({ navigationUI: "hide" }).catch((error) =>
      console.warn("sandglass: the browser refused the full screen: " + error.message));
  }
  $("fullscreen").onclick = (event) => { toggleFullscreen(); event.currentTarget.blur(); };
  const isFullscreenKey = (event) =>
    (event.code === "KeyF" && !event.altKey && !event.ctrlKey && !event.metaKey) ||
    (event.key === "Enter" && event.altKey) || event.key === "F11";

  // --- Status and sound lines -----------------------------------------------------
  let phase = "start"; // start, config, playing, ended
  function showStatus(text) {
    statusLine.textContent = text;
  }
  // SDL resumes a held-back audio context at the next key or click; this line says
  // why there is no sound until then.
  setInterval(() => {
    const context = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    soundLine.textContent = context && context.state === "suspended"
      ? "The browser holds the sound back until you press a key or click the page." : "";
  }, 250);

  // --- The program's boxes --------------------------------------------------------
  // A box stays until OK, also after the program has ended.
  function showMessageBox(caption, text) {
    $("dialog-caption").textContent = caption;
    $("dialog-text").textContent = text;
    dialog.classList.add("open");
    $("dialog-ok").focus();
  }
  function closeMessageBox() {
    dialog.classList.remove("open");
    (phase === "ended" ? $("again") : canvas).focus();
  }
  $("dialog-ok").onclick = closeMessageBox;

  // --- Start ----------------------------------------------------------------------
  // The audio context is made (or resumed) inside the gesture, as every browser
  // wants; SDL takes the one it finds in Module.SDL2.
  function unlockSound() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    Module.SDL2 = Module.SDL2 || {};
    if (!Module.SDL2.audioContext) Module.SDL2.audioContext = new Context();
    if (Module.SDL2.audioContext.state === "suspended") {
      Module.SDL2.audioContext.resume().catch(() => {});
    }
  }
  function start() {
    if (phase !== "start" || startScreen.dataset.blocked) return;
    phase = "config";
    unlockSound();
    startScreen.classList.remove("open");
    canvas.classList.remove("hidden");
    canvas.focus();
    fit();
    showStatus(Module.sandglassReady ? "Choose a display mode and press GO!" : "Loading\u2026");
  }
  $("start-button").onclick = start;
  $("again").onclick = () => {
    sessionStorage.setItem(AGAIN, "1");
    location.reload();
  };

  // The page's own keys never reach the program: it would take Enter on the start
  // screen as GO!, and Alt+Enter as Enter.
  function pageKey(event) {
    if (dialog.classList.contains("open")) {
      if (event.type === "keydown" &&
          (event.key === "Enter" || event.key === " " || event.key === "Escape")) {
        closeMessageBox();
      }
      return true;
    }
    if (isFullscreenKey(event)) {
      if (event.type === "keydown" && !event.repeat) toggleFullscreen();
      return true;
    }
    if (phase === "start" || phase === "ended") {
      if (event.type === "keydown" && event.key === "Enter") {
        if (phase === "start") start(); else $("again").click();
      }
      return true; // the program's windows are hidden or gone
    }
    return false;
  }
  for (const type of ["keydown", "keypress", "keyup"]) {
    window.addEventListener(type, (event) => {
      if (!pageKey(event)) return;
      event.stopPropagation();
      // Tab and Space keep moving between and pressing the page's own buttons.
      const pageButtons = phase === "start" || phase === "ended";
      if (!(pageButtons && (event.key === "Tab" || event.key === " "))) event.preventDefault();
    }, true);
  }

  // --- The end --------------------------------------------------------------------
  // SDL sizes the canvas to 0 x 0 when it closes the show's window, which clears it;
  // the picture then on it is kept for the end screen.
  let lastPicture = null;
  function keepPictureBeforeClearing(name) {
    const proto = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
    Object.defineProperty(canvas, name, {
      configurable: true,
      get() { return proto.get.call(this); },
      set(value) {
        if (value === 0 && phase === "playing" && canvas.width > 0 && canvas.height > 0) {
          lastPicture = document.createElement("canvas");
          lastPicture.width = canvas.width;
          lastPicture.height = canvas.height;
          lastPicture.getContext("2d").drawImage(canvas, 0, 0);
        }
        proto.set.call(this, value);
      },
    });
  }
  keepPictureBeforeClearing("width");
  keepPictureBeforeClearing("height");

  function ended(code) {
    const played = phase === "playing";
    phase = "ended";
    if (document.fullscreenElement) fit();
    if (lastPicture) {
      // The copy takes the canvas's place, at the same whole multiple.
      lastPicture.id = "last-picture";
      lastPicture.style.width = canvas.style.width;
      lastPicture.style.height = canvas.style.height;
      canvas.replaceWith(lastPicture);
    }
    const text = !played ? "The demo could not start." :
      code === 0 ? "The show was stopped." : "The demo has ended.";
    $("end-text").textContent = text;
    showStatus(text);
    endScreen.classList.add("open");
    if (!dialog.classList.contains("open")) $("again").focus();
  }

  function reportError(text) {
    console.error("sandglass: " + text);
    showStatus("Error: " + text);
  }
  window.addEventListener("error", (event) => reportError(event.message));
  window.addEventListener("unhandledrejection", (event) => reportError(String(event.reason)));

  // --- The program ----------------------------------------------------------------
  window.Module = {
    canvas: canvas,
    showMessageBox: showMessageBox,
    preRun: [() => {
      // The page is the display (the platform asks for one by name when there is no
      // X or Wayland); SDL's GLES2 renderer needs a WebGL context, which the show's
      // worker has not.
      ENV.SDL_VIDEODRIVER = "emscripten";
      ENV.SDL_RENDER_DRIVER = "software";
      // The Audio Config choices preset from the address, e.g. ?audio=buffer=100.
      const audio = new URLSearchParams(location.search).get("audio");
      if (audio) ENV.SANDGLASS_AUDIO = audio;
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: (text) => { if (text && !Module.sandglassReady) showStatus(text); },
    onRuntimeInitialized: () => {
      Module.sandglassReady = true;
      showStatus(phase === "start" ? "Ready: press Start." : "Choose a display mode and press GO!");
      if (phase !== "start") canvas.focus();
    },
    // About once a second and at each new order position, from the show's thread.
    sandglassReport: (frames, position, row, ms) => {
      ms = Math.floor(ms);
      if (phase === "config") {
        phase = "playing";
        showStatus("Playing");
      }
      Module.sandglassStats = { frames: frames, position: position, row: row, ms: ms };
      console.log(`sandglass: frames ${frames} position ${position} row ${row} ms ${ms}`);
    },
    // Each picture's position and row, just before it reaches the canvas, as an
    // event "sandglass-frame" of the window (the check of picture against sound
    // listens).
    sandglassFrame: (position, row) => {
      window.dispatchEvent(new CustomEvent("sandglass-frame", {
        detail: { position: position, row: row, at: performance.now() } }));
    },
    // About once a second, the frame service's own count of drawn and skipped passes.
    sandglassPasses: (drawn, skipped, ms) => {
      console.log(`sandglass: passes drawn ${drawn} skipped ${skipped} at ${Math.floor(ms)}`);
    },
    onExit: (code) => {
      console.log("sandglass: exit code " + code);
      ended(code);
    },
    onAbort: (what) => reportError("aborted: " + what),
  };

  function load() {
    sessionStorage.removeItem(RELOADED);
    const script = document.createElement("script");
    script.src = "sandglass.js";
    script.onerror = () => reportError("cannot load sandglass.js");
    document.body.appendChild(script);
  }

  // The program's threads share memory, which a browser allows only to a page
  // isolated from other origins. A host that sends no such headers gets them from
  // our service worker, which needs one reload to take over the page.
  function refuse(why) {
    startScreen.dataset.blocked = "1";
    $("start-button").disabled = true;
    $("start-hint").textContent = why;
    showStatus(why);
    console.error("sandglass: " + why);
  }
  function isolate() {
    if (window.crossOriginIsolated) {
      load();
    } else if (!("serviceWorker" in navigator) || !window.isSecureContext) {
      refuse("This page cannot run here: its threads need cross-origin isolation, and " +
             "this browser offers no service worker to this page (it needs https or " +
             "localhost). Serve it over https, or with the headers " +
             "Cross-Origin-Opener-Policy: same-origin and " +
             "Cross-Origin-Embedder-Policy: require-corp.");
    } else if (sessionStorage.getItem(RELOADED)) {
      sessionStorage.removeItem(RELOADED);
      refuse("This page cannot run here: the browser did not isolate it even through " +
             "its service worker. Serve it with the headers " +
             "Cross-Origin-Opener-Policy: same-origin and " +
             "Cross-Origin-Embedder-Policy: require-corp.");
    } else {
      showStatus("Setting up the page (it reloads once)\u2026");
      navigator.serviceWorker.register("isolate.js")
        .then(() => navigator.serviceWorker.ready)
        .then(() => {
          sessionStorage.setItem(RELOADED, "1");
          location.reload();
        })
        .catch((error) => refuse("This page cannot run here: its service worker did " +
                                 "not start (" + error.message + ")."));
    }
  }

  fit();
  if (sessionStorage.getItem(AGAIN)) {
    sessionStorage.removeItem(AGAIN);
    start();
  } else {
    $("start-button").focus();
  }
  isolate();
})();
