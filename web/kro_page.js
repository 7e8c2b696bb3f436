// The page: a command line that takes the words a terminal takes, the console text, the
// screen, the working folder's files, and the on-ramp. One program runs at a time. A run
// works on a copy of the folder in the module's memory; once the program has ended, each
// file it changed is written to the folder whole and each file it removed is removed.
// window.kro is the automation interface (README, "In a web browser").
'use strict';

const KroPrograms = ['picpak', 'snappo', 'dabbler'];
const KroRunDirectory = '/work';
// TOBMP's export folder on drive d:, which the page maps to the working folder itself.
const KroExportFolder = 'forge/oakgate/bmps';
const KroConsoleLimit = 200000;  // characters of console text kept on the page
const KroUnknownCommandExit = 127;
const KroCannotRunExit = 126;  // what a shell answers for a command it found but cannot run
// A run works on a copy of the folder in memory, beside the folder's own bytes as they were
// (to tell what changed): a game's folder is a few megabytes.
const KroRunSizeLimit = 64 * 1024 * 1024;
const KroScreen = { width: 640, height: 350 };
const KroAspect = { width: 4, height: 3 };
// The on-ramp's caps, as kro-gif's: beyond any picture drawn for a screen.
const KroPictureSideLimit = 30000;
const KroPicturePixelLimit = 100000000;
const KroBell = 7;
const KroCarriageReturn = 13;

(function () {
  const $ = (id) => document.getElementById(id);
  const ui = {
    canvas: $('screen'), title: $('title'), typed: $('typed-line'), output: $('console'),
    command: $('command'), form: $('command-form'), running: $('running'), files: $('files'),
    folderLabel: $('folder-label'), openFolder: $('open-folder'), upload: $('upload'),
    onramp: $('onramp'), onrampPick: $('onramp-pick'), dither: $('dither'), crop: $('crop'),
    close: $('close'), screenBox: $('screen-box'),
  };

  let module = null;
  let folder = null;
  let running = null;  // the program's name while one runs
  let edited = false;  // the running program changed its screen after it first waited
  let consoleText = '';

  // ---------------------------------------------------------------- console

  function showConsole() {
    if (consoleText.length > KroConsoleLimit) consoleText = consoleText.slice(-KroConsoleLimit);
    ui.output.textContent = consoleText;
    ui.output.scrollTop = ui.output.scrollHeight;
  }
  let consoleQueued = false;
  // One byte of standard output or the console stream (the module hands them over as
  // signed bytes), shown as a terminal in Latin-1 shows it.
  function consoleByte(value) {
    if (value === null || value === undefined) return;
    const byte = value & 0xff;
    if (byte === KroCarriageReturn || byte === KroBell) return;
    consoleText += String.fromCharCode(byte);
    if (!consoleQueued) {
      consoleQueued = true;
      queueMicrotask(() => { consoleQueued = false; showConsole(); });
    }
  }
  function consoleLine(text) {
    if (consoleText !== '' && !consoleText.endsWith('\n')) consoleText += '\n';
    consoleText += text + '\n';
    showConsole();
  }

  // ---------------------------------------------------------------- the screen

  // The view at the 4:3 shape, as large a whole multiple of 640 x 480 as the page allows.
  function sizeScreen() {
    const across = Math.floor(Math.max(1, ui.screenBox.clientWidth) / KroView.width);
    const down = Math.floor(Math.max(1, window.innerHeight - 120) / KroView.height);
    const scale = Math.max(1, Math.min(across, down));
    ui.canvas.style.width = `${KroView.width * scale}px`;
    ui.canvas.style.height = `${KroView.height * scale}px`;
  }
  window.addEventListener('resize', sizeScreen);

  const page = {
    canvas: ui.canvas,
    screenShown(shown) {
      ui.screenBox.classList.toggle('open', shown);
      if (shown) ui.canvas.focus();
    },
    title(text) { ui.title.textContent = text; },
    typedLine(shown, text) {
      ui.typed.hidden = !shown;
      ui.typed.textContent = `${text}_`;
    },
    edited() { edited = true; },
  };
  const host = makeKroHost(page);

  // ---------------------------------------------------------------- files

  function refuseLine(name, size) {
    return `${name} was not taken: ${size} bytes, more than the page takes (${KroFileSizeLimit} bytes)`;
  }

  async function putFile(name, bytes) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if (data.length > KroFileSizeLimit) {
      consoleLine(refuseLine(name, data.length));
      return false;
    }
    await folder.write(name, data);
    await showFiles();
    return true;
  }

  async function showFiles() {
    const files = await folder.list();
    ui.folderLabel.textContent = folder.label;
    ui.files.replaceChildren();
    for (const f of files) {
      const row = document.createElement('tr');
      const name = document.createElement('td');
      name.textContent = f.name;
      const size = document.createElement('td');
      size.textContent = String(f.size);
      size.className = 'size';
      const actions = document.createElement('td');
      const down = document.createElement('button');
      down.textContent = 'Download';
      down.addEventListener('click', () => download(f.name));
      const remove = document.createElement('button');
      remove.textContent = 'Remove';
      remove.addEventListener('click', async () => { await folder.remove(f.name); await showFiles(); });
      actions.append(down, remove);
      row.append(name, size, actions);
      ui.files.append(row);
    }
  }

  async function download(name) {
    const bytes = await folder.read(name);
    if (bytes === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes]));
    link.download = name.split('/').pop();
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  async function takeFiles(fileList) {
    for (const file of fileList) {
      if (file.size > KroFileSizeLimit) {
        consoleLine(refuseLine(file.name, file.size));
        continue;
      }
      await putFile(file.name, new Uint8Array(await file.arrayBuffer()));
    }
  }

  // ---------------------------------------------------------------- a run

  function clearDirectory(path) {
    const FS = module.FS;
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const full = `${path}/${name}`;
      if (FS.isDir(FS.stat(full).mode)) {
        clearDirectory(full);
        FS.rmdir(full);
      } else {
        FS.unlink(full);
      }
    }
  }

  function memoryFiles(path, prefix, found) {
    const FS = module.FS;
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const full = `${path}/${name}`;
      if (FS.isDir(FS.stat(full).mode)) memoryFiles(full, `${prefix}${name}/`, found);
      else found.set(prefix + name, FS.readFile(full));
    }
    return found;
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // The folder's files into the run's directory; what they were, for the sync afterwards.
  // null when the folder is too large for a run's copy, with a line that says so.
  async function loadRun() {
    const FS = module.FS;
    clearDirectory(KroRunDirectory);
    const files = await folder.list();
    const taken = files.filter((f) => f.size <= KroFileSizeLimit);
    const total = taken.reduce((sum, f) => sum + f.size, 0);
    for (const f of files) {
      if (f.size > KroFileSizeLimit) consoleLine(`${f.name} is left out of the run: ${f.size} bytes, more than the page takes (${KroFileSizeLimit} bytes)`);
    }
    if (total > KroRunSizeLimit) {
      consoleLine(`The working folder holds ${total} bytes in files, more than a run takes (${KroRunSizeLimit} bytes): open a smaller folder`);
      return null;
    }
    const before = new Map();
    for (const f of taken) {
      const bytes = await folder.read(f.name);
      if (bytes === null) continue;
      const full = `${KroRunDirectory}/${f.name}`;
      FS.mkdirTree(full.slice(0, full.lastIndexOf('/')));
      FS.writeFile(full, bytes);
      before.set(f.name, bytes);
    }
    FS.mkdirTree(`${KroRunDirectory}/${KroExportFolder}`);
    FS.chdir(KroRunDirectory);
    return before;
  }

  // Each file the program left changed or new goes to the folder whole; each it removed goes.
  async function syncRun(before) {
    const after = memoryFiles(KroRunDirectory, '', new Map());
    for (const [name, bytes] of after) {
      const old = before.get(name);
      if (old === undefined || !sameBytes(old, bytes)) await folder.write(name, bytes);
    }
    for (const name of before.keys()) if (!after.has(name)) await folder.remove(name);
    clearDirectory(KroRunDirectory);
  }

  function showRunning() {
    ui.running.textContent = running ? running.toUpperCase() : 'nothing';
    document.body.classList.toggle('busy', running !== null);
  }

  async function run(commandLine) {
    if (running !== null) throw new Error(`${running} is running`);
    const line = String(commandLine).trim();
    consoleLine(`> ${line}`);
    const words = line.split(/\s+/);
    const program = (words[0] || '').toLowerCase();
    if (line === '') return 0;
    if (!KroPrograms.includes(program)) {
      consoleLine(`${words[0]}: no such program here (${KroPrograms.join(', ')})`);
      return KroUnknownCommandExit;
    }
    running = program;
    edited = false;
    showRunning();
    page.title(program.toUpperCase());
    try {
      const before = await loadRun();
      if (before === null) return KroCannotRunExit;
      host.startRun();
      const exitCode = await module.ccall('KroRun', 'number', ['string'], [line], { async: true });
      await syncRun(before);
      if (exitCode !== 0) consoleLine(`(exit code ${exitCode})`);
      return exitCode;
    } finally {
      running = null;
      edited = false;
      showRunning();
      page.screenShown(false);
      await showFiles();
    }
  }

  // ---------------------------------------------------------------- the on-ramp

  // The part of a picture that fills the screen: all of it (stretched to 4:3), or with
  // `crop` its middle 4:3 part; a picture of the screen's own size is taken as it is.
  function sourceRect(width, height, crop) {
    if (!crop || (width === KroScreen.width && height === KroScreen.height)) return [0, 0, width, height];
    let w = width, h = height;
    if (width * KroAspect.height > height * KroAspect.width) w = Math.max(1, Math.floor((height * KroAspect.width) / KroAspect.height));
    else h = Math.max(1, Math.floor((width * KroAspect.height) / KroAspect.width));
    return [Math.floor((width - w) / 2), Math.floor((height - h) / 2), w, h];
  }

  // A picture's bytes to the GIF87a SNAPPO takes: the browser decodes and scales, the
  // project's code maps to the 16 colours and encodes. The GIF's name, or null.
  async function makeGif(name, bytes, options = {}) {
    const base = name.split('/').pop().replace(/\.[^.]*$/, '') || 'picture';
    const gifName = `${base}.gif`;
    const refuse = (why) => { consoleLine(`kro-gif: cannot read ${name}: ${why}`); return null; };
    if (bytes.length > KroFileSizeLimit) return refuse(`${bytes.length} bytes, more than the page takes (${KroFileSizeLimit} bytes)`);
    let picture;
    try {
      // Upright by its orientation tag and in sRGB, as kro-gif reads a picture.
      picture = await createImageBitmap(new Blob([bytes]), { imageOrientation: 'from-image', colorSpaceConversion: 'default' });
    } catch (e) {
      return refuse('the browser cannot decode it as a picture');
    }
    const { width, height } = picture;
    if (width > KroPictureSideLimit || height > KroPictureSideLimit || width * height > KroPicturePixelLimit) {
      return refuse(`the picture is ${width} x ${height} pixels, more than is read here`);
    }
    const canvas = new OffscreenCanvas(KroScreen.width, KroScreen.height);
    const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
    context.fillStyle = '#000';  // transparent parts lie over black
    context.fillRect(0, 0, KroScreen.width, KroScreen.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    const [sx, sy, sw, sh] = sourceRect(width, height, options.crop);
    context.drawImage(picture, sx, sy, sw, sh, 0, 0, KroScreen.width, KroScreen.height);
    picture.close();
    const rgba = context.getImageData(0, 0, KroScreen.width, KroScreen.height).data;
    const pixels = KroScreen.width * KroScreen.height;
    const rgb = module._malloc(pixels * 3);
    const lengthCell = module._malloc(4);
    for (let i = 0, o = rgb; i < pixels; ++i, o += 3) {
      module.HEAPU8[o] = rgba[4 * i];
      module.HEAPU8[o + 1] = rgba[4 * i + 1];
      module.HEAPU8[o + 2] = rgba[4 * i + 2];
    }
    const gif = module._KroMakeGif(rgb, KroScreen.width, KroScreen.height, options.dither ? 1 : 0, lengthCell);
    const length = module.HEAP32[lengthCell >> 2];
    const out = gif ? module.HEAPU8.slice(gif, gif + length) : null;
    module._free(rgb);
    module._free(lengthCell);
    if (gif) module._free(gif);
    if (out === null) return refuse('the GIF cannot be made');
    await putFile(gifName, out);
    consoleLine(`${name} -> ${gifName} (640 x 350, the 16 standard colours)`);
    return gifName;
  }

  async function takePictures(fileList) {
    for (const file of fileList) {
      await makeGif(file.name, new Uint8Array(await file.arrayBuffer()), { dither: ui.dither.checked, crop: ui.crop.checked });
    }
  }

  // ---------------------------------------------------------------- controls

  ui.form.addEventListener('submit', (e) => {
    e.preventDefault();
    const line = ui.command.value;
    ui.command.value = '';
    if (running !== null) {
      host.sendLine(line);  // the program reads it, as a terminal's line
      return;
    }
    run(line).catch((err) => consoleLine(String(err)));
  });
  for (const button of document.querySelectorAll('[data-command]')) {
    button.addEventListener('click', () => {
      if (running === null) run(button.dataset.command).catch((err) => consoleLine(String(err)));
    });
  }
  ui.close.addEventListener('click', () => { if (running !== null) host.close(); });
  ui.upload.addEventListener('change', async () => { await takeFiles(ui.upload.files); ui.upload.value = ''; });
  ui.onrampPick.addEventListener('change', async () => { await takePictures(ui.onrampPick.files); ui.onrampPick.value = ''; });

  document.addEventListener('dragover', (e) => { e.preventDefault(); });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    const files = e.dataTransfer ? e.dataTransfer.files : [];
    if (ui.onramp.contains(e.target)) takePictures(files);
    else takeFiles(files);
  });

  async function useFolder(handle, label) {
    if (running !== null) throw new Error(`${running} is running`);
    folder = new KroFolder(handle, label || handle.name, true);
    await showFiles();
    consoleLine(`Working folder: ${folder.label}`);
  }

  if (window.showDirectoryPicker) {
    ui.openFolder.addEventListener('click', async () => {
      try {
        const handle = await window.showDirectoryPicker({ mode: 'readwrite' });
        await useFolder(handle, `${handle.name} (a folder of this computer, worked on in place)`);
      } catch (e) {
        if (e.name !== 'AbortError') consoleLine(`The folder cannot be opened: ${e.message}`);
      }
    });
  } else {
    ui.openFolder.hidden = true;  // this browser offers the workspace only
  }

  // Leaving with an editor's changes not yet written asks first.
  const unsaved = () => running === 'dabbler' && edited;
  window.addEventListener('beforeunload', (e) => {
    if (unsaved()) {
      e.preventDefault();
      e.returnValue = '';
    }
  });

  // ---------------------------------------------------------------- start

  // This emscripten's file system leaves a file that a rename replaced in its table of
  // names: once the new file goes too, the next file made under that name lands in the
  // old, unlisted one and is lost. The replaced file is taken out of the table here.
  function mendRename(FS) {
    const rename = FS.rename;
    FS.rename = function (oldPath, newPath) {
      let replaced = null;
      try { replaced = FS.lookupPath(newPath).node; } catch (e) { replaced = null; }
      rename.call(FS, oldPath, newPath);
      if (replaced !== null && replaced !== FS.lookupPath(newPath).node) FS.hashRemoveNode(replaced);
    };
  }

  const ready = (async () => {
    sizeScreen();
    module = await KroModule({
      kroHost: host,
      stdin: () => host.readInputByte(),
      stdout: consoleByte,
      stderr: consoleByte,
    });
    host.module = module;
    mendRename(module.FS);
    module.FS.mkdirTree(KroRunDirectory);
    folder = await KroFolder.workspace();
    await showFiles();
    document.body.classList.add('ready');
  })();

  window.kro = {
    ready,
    putFile: async (name, bytes) => { await ready; return putFile(name, bytes); },
    getFile: async (name) => { await ready; return folder.read(name); },
    listFiles: async () => { await ready; return (await folder.list()).map((f) => ({ name: f.name, size: f.size })); },
    removeFile: async (name) => { await ready; const gone = await folder.remove(name); await showFiles(); return gone; },
    run: async (commandLine) => { await ready; return run(commandLine); },
    running: () => running,
    unsaved: () => unsaved(),  // leaving now would ask first
    // Resolves once the running program waits for input with nothing left to take, as a
    // person would wait for it to settle before the next action.
    settled: async () => {
      for (let seen = 0; seen < 2;) {
        await new Promise((r) => setTimeout(r, 15));
        seen = running !== null && host.waiting() ? seen + 1 : 0;
      }
    },
    useFolder: async (handle, label) => { await ready; return useFolder(handle, label); },
    useWorkspace: async () => { await ready; folder = await KroFolder.workspace(); await showFiles(); },
    makeGif: async (name, bytes, options) => { await ready; return makeGif(name, new Uint8Array(bytes), options); },
    consoleText: () => consoleText,
  };
})();
