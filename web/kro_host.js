// The page's side of the browser backend (platform/window_web.cpp, platform/host_web.cpp):
// the canvas the screen is painted on, the queue of DOM events the program takes at its
// requests for input, and the standard streams (the console text and the typed lines).
'use strict';

// The kinds of event, as window_web.cpp numbers them.
const KroEvent = { move: 1, buttonDown: 2, buttonUp: 3, keyDown: 4, close: 5, resize: 6 };
// Modifier bits of a key event.
const KroModifier = { leftAlt: 1, anyAlt: 2, ctrl: 4, numLock: 8 };
// The view's shape: the screen at the 4:3 shape of its monitor, 640 x 480 at scale 1.
const KroView = { width: 640, height: 480 };
const KroHangUp = 1;  // SIGHUP's number: the close request of a program in text mode
// Events kept while the program does not ask; a person cannot get ahead of this by far.
const KroEventQueueLimit = 4096;

function makeKroHost(page) {
  const canvas = page.canvas;
  const context = canvas.getContext('2d', { alpha: false });
  const events = [];
  let eventWaiter = null;
  const input = [];  // standard input's bytes, not yet read
  let inputEnded = false;
  let inputWaiter = null;
  let screenOpen = false;
  let waitingForEvent = false;
  let firstWaitMarked = false;  // the program waits for input and nothing is queued
  const altHeld = { left: false };

  function wake() {
    waitingForEvent = false;
    if (eventWaiter) {
      const resolve = eventWaiter;
      eventWaiter = null;
      resolve(1);
    }
  }

  function queue(event) {
    if (events.length >= KroEventQueueLimit) return;
    events.push(event);
    wake();
  }

  // The canvas's backing store matches its box in device pixels, so the program draws each
  // device pixel itself by the window's rule and the pointer maps back by the same rule.
  function fitBackingStore() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  }

  function canvasPoint(event) {
    const box = canvas.getBoundingClientRect();
    const ratio = canvas.width / Math.max(1, box.width);
    return [Math.floor((event.clientX - box.left) * ratio), Math.floor((event.clientY - box.top) * ratio)];
  }

  function pointerEvent(kind, event) {
    if (!screenOpen) return;
    const [x, y] = canvasPoint(event);
    queue({ kind, x, y, detail: event.button, code: '', key: '' });
  }

  canvas.addEventListener('pointermove', (e) => {
    // Each coalesced move is a point the pointer went through: a drag is walked along them.
    const moves = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
    if (moves.length === 0) pointerEvent(KroEvent.move, e);
    for (const m of moves) pointerEvent(KroEvent.move, m);
  });
  canvas.addEventListener('pointerdown', (e) => {
    canvas.setPointerCapture(e.pointerId);  // a drag that leaves the canvas still ends
    canvas.focus();
    pointerEvent(KroEvent.buttonDown, e);
    e.preventDefault();
  });
  canvas.addEventListener('pointerup', (e) => pointerEvent(KroEvent.buttonUp, e));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // A new size of the canvas's box reaches the program as an event: it never asks for it.
  new ResizeObserver(() => {
    if (screenOpen) queue({ kind: KroEvent.resize, x: 0, y: 0, detail: 0, code: '', key: '' });
  }).observe(canvas);

  // Keys go to the program while its screen shows, unless the user types into a field.
  function keyForProgram(e) {
    if (!screenOpen) return false;
    const t = e.target;
    return !(t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable));
  }
  document.addEventListener('keydown', (e) => {
    if (e.code === 'AltLeft') altHeld.left = true;
    if (!keyForProgram(e)) return;
    let modifiers = 0;
    if (e.altKey && altHeld.left && !e.getModifierState('AltGraph')) modifiers |= KroModifier.leftAlt;
    if (e.altKey) modifiers |= KroModifier.anyAlt;
    if (e.ctrlKey) modifiers |= KroModifier.ctrl;
    if (e.getModifierState('NumLock')) modifiers |= KroModifier.numLock;
    queue({ kind: KroEvent.keyDown, x: 0, y: 0, detail: modifiers, code: e.code, key: e.key });
    e.preventDefault();  // Tab, Backspace, F-keys and Alt keys belong to the program here
  });
  document.addEventListener('keyup', (e) => {
    if (e.code === 'AltLeft') altHeld.left = false;
  });
  window.addEventListener('blur', () => { altHeld.left = false; });

  return {
    module: null,  // set once the module is made

    // ---------------------------------------------------------------- the screen
    openScreen() {
      screenOpen = true;
      firstWaitMarked = false;
      performance.mark('kro-screen-open');  // for the bench: the screen's first frame
      page.screenShown(true);
      fitBackingStore();
    },
    closeScreen() {
      screenOpen = false;
      page.screenShown(false);
      page.typedLine(false, '');
    },
    canvasWidth() { fitBackingStore(); return canvas.width; },
    canvasHeight() { return canvas.height; },
    paint(bytes, width, height) {
      if (canvas.width !== width || canvas.height !== height) return;  // resized since: the next frame follows
      const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
      context.putImageData(new ImageData(pixels, width, height), 0, 0);
    },
    title(text) { page.title(text); },
    typedLine(shown, text) { page.typedLine(shown, text); },
    edited() { page.edited(); },
    close() {
      if (screenOpen) queue({ kind: KroEvent.close, x: 0, y: 0, detail: 0, code: '', key: '' });
      else this.noteCloseRequest(KroHangUp);
    },

    // ---------------------------------------------------------------- events
    takeEvent() { return events.shift() || null; },
    wait(ms) {
      if (events.length > 0) return Promise.resolve(1);
      if (!firstWaitMarked) {
        firstWaitMarked = true;
        performance.mark('kro-first-wait');  // for the bench: the program has drawn all and waits
      }
      waitingForEvent = true;
      return new Promise((resolve) => {
        eventWaiter = (got) => { waitingForEvent = false; resolve(got); };
        const mine = eventWaiter;
        setTimeout(() => {
          if (eventWaiter === mine) {
            eventWaiter = null;
            resolve(0);
          }
        }, ms);
      });
    },
    // The program waits for the next event: it has taken everything and drawn what it had.
    waiting() { return (waitingForEvent && events.length === 0) || inputWaiter !== null; },
    // One turn of the browser's event loop, without the delay a timer has.
    yieldTurn() {
      waitingForEvent = false;  // a program that yields this way is busy
      return new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
      });
    },

    // ---------------------------------------------------------------- standard input
    waitForInput(ms) {
      return new Promise((resolve) => {
        inputWaiter = resolve;
        setTimeout(() => { if (inputWaiter === resolve) { inputWaiter = null; resolve(); } }, ms);
      });
    },
    sendLine(text) {
      for (const b of new TextEncoder().encode(text + '\n')) input.push(b);
      if (inputWaiter) { const r = inputWaiter; inputWaiter = null; r(); }
    },
    inputReady() { return input.length > 0 || inputEnded ? 1 : 0; },
    noteCloseRequest(signal) {
      this.module._KroNoteCloseRequest(signal);
      if (inputWaiter) { const r = inputWaiter; inputWaiter = null; r(); }
    },
    endInput() {
      inputEnded = true;
      if (inputWaiter) { const r = inputWaiter; inputWaiter = null; r(); }
    },
    // Each run starts with nothing typed ahead and no event of the last one.
    startRun() {
      input.length = 0;
      inputEnded = false;
      events.length = 0;
      screenOpen = false;
    },
    // Up to `size` bytes of what was sent, or null once the input ended and all was read.
    readInput(size) {
      if (input.length === 0) return inputEnded ? null : new Uint8Array(0);
      return Uint8Array.from(input.splice(0, size));
    },
    readInputByte() {
      if (input.length > 0) return input.shift();
      return inputEnded ? null : undefined;
    },
  };
}
