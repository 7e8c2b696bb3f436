// SHOW, and the page walk that SLIDESHOW and TOBMP share.
#include "picpak/viewing.h"

#include "common/image_block.h"
#include "picpak/bitmap.h"
#include "picpak/file_utils.h"
#include "picpak/library.h"

namespace {

// The head of "RESOURCE.000": where the driver image lies and how long it is.
constexpr uint32_t DriverHeaderBytes = 52;
constexpr uint32_t DriverPositionField = 0;  // 32 bits
constexpr uint32_t DriverLengthField = 4;    // 16 bits: the image is at most 65535 bytes

// Everything shown comes from the library as read at the start, so the lock goes before
// the first wait: another run need not wait while a picture stays on the screen.
void WaitForKey(Pc& pc, PicpakState& s) {
  LetGoOfLibrary(pc, s);
  ReadKeyCode(pc);
}

// TOBMP's step after each tile: the tile's page area to a bitmap named after its entry.
void ExportTile(Pc& pc, PicpakState& s, int slot, int x, int y) {
  const std::string name = SlotNameOf(SlotAt(s.index, slot));
  // The name comes from the file: it must not choose where the bitmap goes.
  if (!SafeFileName(name)) {
    PrintLine(pc, s, UnsafeNameLine(slot, "no bitmap written"));
    return;
  }
  WriteBitmap(pc, x, y, x + TileWidth - 1, y + TileHeight - 1, name);
}

}  // namespace

void LoadDriverImage(Pc& pc, PicpakState& s) {
  DosFile file;
  // Only read, so a read-only resource file serves as well.
  if (DosTryOpen(pc, DriverResourceName, FileAccess::Read, file) != DosOk) return;
  uint8_t header[DriverHeaderBytes];
  DosBlockRead(pc, file, header, DriverHeaderBytes);
  const uint32_t position = GetLong(header + DriverPositionField);
  const uint32_t length = GetWord(header + DriverLengthField);
  s.driverImage = GetMem(pc, length);
  DosSeek(pc, file, position);
  DosBlockRead(pc, file, s.driverImage, length);
  DosClose(pc, file);
  RegisterDriverImage(pc, s.driverImage, length);
}

int NextNamedSlot(PicpakState& s, int slot) {
  ++slot;
  while (slot <= SlotCount && SlotNameLengthOf(SlotAt(s.index, slot)) == 0) ++slot;
  return slot;
}

void DrawTile(Pc& pc, PicpakState& s, int slot, const LoadedEntry& entry, int x, int y) {
  // The header comes from the file: a block longer than its buffer would be read past it.
  const uint32_t length =
      BlockLength(uint32_t(BlockWidthLess1(entry.block)) + 1, uint32_t(BlockHeightLess1(entry.block)) + 1);
  if (length <= entry.blockBytes) {
    DrawBlock(pc, x, y, entry.block, Copy);
  } else {
    PrintLine(pc, s, "Slot " + std::to_string(slot) + " holds no picture that fits its entry; not drawn.");
  }
}

void DrawSlotTile(Pc& pc, PicpakState& s, int slot, int x, int y) {
  LoadedEntry entry;
  ReadEntry(pc, s, slot, entry);
  DrawTile(pc, s, slot, entry, x, y);
  ReleaseEntry(pc, entry);
}

void ShowCommand(Pc& pc, PicpakState& s, const std::string& word) {
  LoadDriverImage(pc, s);
  const int slot = FindEntry(s, UpperCase(word));
  if (slot == NoSlot) return;
  LoadedEntry entry;
  ReadEntry(pc, s, slot, entry);
  SetWindowTitle(pc, "PICPAK SHOW \u2014 " + UpperCase(word));
  EnterGraphics(pc, "");
  ClearScreen(pc);
  DrawTile(pc, s, slot, entry, 0, 0);
  WaitForKey(pc, s);
  LeaveGraphics(pc);
  ReleaseEntry(pc, entry);
}

void WalkPages(Pc& pc, PicpakState& s, const PageSteps& steps) {
  int slot = 0;
  bool finished = false;
  while (!finished) {
    ClearScreen(pc);
    for (int row = 0; row < PageRows; ++row) {
      for (int column = 0; column < PageColumns; ++column) {
        slot = NextNamedSlot(s, slot);
        if (slot > SlotCount) {
          finished = true;  // this position and the rest of the page stay blank
          continue;
        }
        const int x = PageColumnX[column], y = PageRowY[row];
        DrawSlotTile(pc, s, slot, x, y);
        if (steps.afterTile != nullptr) steps.afterTile(pc, s, slot, x, y);
      }
    }
    if (steps.afterPage != nullptr) steps.afterPage(pc, s);
  }
}

void SlideshowCommand(Pc& pc, PicpakState& s) {
  LoadDriverImage(pc, s);
  ReadWholeLibrary(pc, s);  // every page from the library as it is now
  SetWindowTitle(pc, "PICPAK SLIDESHOW");
  EnterGraphics(pc, "");
  WalkPages(pc, s, PageSteps{nullptr, WaitForKey});  // the last page, the blank one too, waits for its key
  LeaveGraphics(pc);
}

void ToBmpCommand(Pc& pc, PicpakState& s) {
  LoadDriverImage(pc, s);
  ReadWholeLibrary(pc, s);
  PrintLine(pc, s, std::string("Sending bmp's to: ") + ExportDirectory);
  EnterGraphics(pc, "");
  WalkPages(pc, s, PageSteps{ExportTile, nullptr});
  LeaveGraphics(pc);
}
