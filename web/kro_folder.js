// The working folder behind a directory handle: the browser's own workspace (the origin
// private file system) or a real folder the user opened (the File System Access API). The
// two give the same interface, so the same code serves both. Every file is written whole:
// a writable stream writes into a swap file that takes the file's place only when closed.
'use strict';

// Files above this are not taken into the working folder: the page holds each file of the
// folder in memory while a program runs, and the programs' own files are far smaller (a
// full library of 150 tiles is under 2 MB).
const KroFileSizeLimit = 16 * 1024 * 1024;
// Folders below the working folder that a run sees: TOBMP's export folder lies there.
const KroFolderDepthLimit = 4;
const KroWorkspaceName = 'kro-workspace';
// The browser writes a file into a swap file of this name beside it, which takes the
// file's place when the writing ends: never one of the folder's files.
const KroSwapSuffix = '.crswap';

class KroFolder {
  constructor(handle, label, inPlace) {
    this.handle = handle;
    this.label = label;
    this.inPlace = inPlace;  // a real folder of the user's, not the browser's workspace
  }

  // The browser's own workspace, kept across reloads.
  static async workspace() {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getDirectoryHandle(KroWorkspaceName, { create: true });
    return new KroFolder(handle, 'workspace (kept by this browser)', false);
  }

  static splitName(name) {
    const parts = String(name).split('/').filter((p) => p !== '' && p !== '.');
    if (parts.length === 0 || parts.some((p) => p === '..' || p.includes('\\'))) {
      throw new Error(`not a file name: ${name}`);
    }
    return parts;
  }

  async directoryOf(parts, create) {
    let dir = this.handle;
    for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create });
    return dir;
  }

  // Every file below the folder, as [{name: 'a/b.dat', size, handle}], names sorted.
  async list() {
    const found = [];
    const walk = async (dir, prefix, depth) => {
      for await (const [name, entry] of dir.entries()) {
        if (name.endsWith(KroSwapSuffix)) continue;
        try {
          if (entry.kind === 'file') {
            const file = await entry.getFile();
            found.push({ name: prefix + name, size: file.size, handle: entry });
          } else if (depth < KroFolderDepthLimit) {
            await walk(entry, `${prefix}${name}/`, depth + 1);
          }
        } catch (e) {
          if (e.name !== 'NotFoundError') throw e;  // gone since the listing began
        }
      }
    };
    await walk(this.handle, '', 0);
    found.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    return found;
  }

  async read(name) {
    try {
      const parts = KroFolder.splitName(name);
      const dir = await this.directoryOf(parts, false);
      const file = await (await dir.getFileHandle(parts[parts.length - 1])).getFile();
      return new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      if (e.name === 'NotFoundError' || e.name === 'TypeMismatchError') return null;
      throw e;
    }
  }

  async write(name, bytes) {
    const parts = KroFolder.splitName(name);
    const dir = await this.directoryOf(parts, true);
    const file = await dir.getFileHandle(parts[parts.length - 1], { create: true });
    const stream = await file.createWritable();
    try {
      await stream.write(bytes);
      await stream.close();  // only now does the file hold the new bytes, all of them
    } catch (e) {
      await stream.abort().catch(() => {});
      throw e;
    }
  }

  async remove(name) {
    try {
      const parts = KroFolder.splitName(name);
      const dir = await this.directoryOf(parts, false);
      await dir.removeEntry(parts[parts.length - 1]);
      return true;
    } catch (e) {
      if (e.name === 'NotFoundError') return false;
      throw e;
    }
  }
}
