// The page around the demo: the Module settings that sandglass.js reads, the canvas
// sized to the largest 4:3 box of the window, the line about held-back sound, the
// message boxes that the program asks for, and the end of the run.
"use strict";

(function () {
  const canvas = document.getElementById("canvas");
  const box = document.getElementById("box");
  const soundLine = document.getElementById("sound");
  const statusLine = document.getElementById("status");
  const dialog = document.getElementById("dialog");

  // The largest 4:3 box of the free space; the canvas keeps its own shape inside it
  // (the configuration window is wider than 4:3, the show is 4:3).
  function fit() {
    const free = document.getElementById("screen").getBoundingClientRect();
    let w = Math.floor(free.width), h = Math.floor(free.height);
    if (w * 3 > h * 4) w = Math.floor(h * 4 / 3); else h = Math.floor(w * 3 / 4);
    box.style.width = w + "px";
    box.style.height = h + "px";
    const cw = canvas.width || 4, ch = canvas.height || 3;
    const scale = Math.min(w / cw, h / ch);
    canvas.style.width = Math.max(1, Math.floor(cw * scale)) + "px";
    canvas.style.height = Math.max(1, Math.floor(ch * scale)) + "px";
  }
  window.addEventListener("resize", fit);
  new MutationObserver(fit).observe(canvas, { attributes: true, attributeFilter: ["width", "height"] });
  fit();

  // Browsers start audio only after a key or click on the page; SDL resumes the
  // context on the next one, this line says why there is no sound until then.
  function watchSound() {
    const sdl = window.Module && Module.SDL2;
    const context = sdl && sdl.audioContext;
    soundLine.textContent = context && context.state === "suspended"
      ? "The browser holds the sound back until you press a key or click the page."
      : "";
  }
  setInterval(watchSound, 250);

  function showStatus(text, restart) {
    statusLine.textContent = text;
    if (restart) {
      const again = document.createElement("button");
      again.textContent = "Start again";
      again.onclick = () => location.reload();
      statusLine.appendChild(again);
    }
  }

  // A box of the program's, with its own caption; it stays until OK, also after the
  // program has ended.
  function showMessageBox(caption, text) {
    document.getElementById("dialog-caption").textContent = caption;
    document.getElementById("dialog-text").textContent = text;
    dialog.classList.add("open");
    document.getElementById("dialog-ok").focus();
  }
  function closeMessageBox() {
    dialog.classList.remove("open");
    canvas.focus();
  }
  document.getElementById("dialog-ok").onclick = closeMessageBox;
  window.addEventListener("keydown", (event) => {
    if (!dialog.classList.contains("open")) return;
    if (event.key === "Enter" || event.key === " " || event.key === "Escape") closeMessageBox();
    event.stopPropagation();
    event.preventDefault();
  }, true);

  function reportError(text) {
    console.error("sandglass: " + text);
    showStatus("Error: " + text, true);
  }
  window.addEventListener("error", (event) => reportError(event.message));
  window.addEventListener("unhandledrejection", (event) => reportError(String(event.reason)));

  window.Module = {
    canvas: canvas,
    showMessageBox: showMessageBox,
    preRun: [() => {
      // The page is the display (the platform asks for one by name when there is
      // no X or Wayland); SDL's GLES2 renderer needs a WebGL context, which the
      // show's worker has not.
      ENV.SDL_VIDEODRIVER = "emscripten";
      ENV.SDL_RENDER_DRIVER = "software";
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: (text) => { if (text) showStatus(text, false); },
    onRuntimeInitialized: () => {
      showStatus("Choose a display mode and press GO!", false);
      canvas.focus();
    },
    // About once a second and at each new order position, from the show's thread.
    sandglassReport: (frames, position, row, ms) => {
      ms = Math.floor(ms);
      Module.sandglassStats = { frames: frames, position: position, row: row, ms: ms };
      console.log(`sandglass: frames ${frames} position ${position} row ${row} ms ${ms}`);
    },
    onExit: (code) => {
      console.log("sandglass: exit code " + code);
      showStatus("The demo has ended (exit code " + code + ").", true);
    },
    onAbort: (what) => reportError("aborted: " + what),
  };
})();
