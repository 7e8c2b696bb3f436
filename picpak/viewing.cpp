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

void WaitForKey(PicpakState& s) { ReadKeyCode(*s.pc); }

// TOBMP's step after each tile: the tile's page area to a bitmap named after its entry.
void ExportTile(PicpakState& s, int slot, int x, int y) {
  const std::string name = SlotNameOf(SlotAt(s.index, slot));
  // The name comes from the file: it must not choose where the bitmap goes.
  if (!SafeFileName(name)) {
    PrintLine(s, UnsafeNameLine(slot));
    return;
  }
  WriteBitmap(s, x, y, x + TileWidth - 1, y + TileHeight - 1, name);
}

}  // namespace

void LoadDriverImage(PicpakState& s) {
  Pc& pc = *s.pc;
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

void DrawTile(PicpakState& s, int slot, const LoadedEntry& entry, int x, int y) {
  // The header comes from the file: a block longer than its buffer would be read past it.
  const uint32_t length = BlockLength(uint32_t(BlockWidthLess1(entry.block)) + 1, uint32_t(BlockHeightLess1(entry.block)) + 1);
  if (length <= entry.blockBytes) {
    DrawBlock(*s.pc, x, y, entry.block, Copy);
  } else {
    PrintLine(s, "Slot " + std::to_string(slot) + " holds no picture that fits its entry; not drawn.");
  }
}

void DrawSlotTile(PicpakState& s, int slot, int x, int y) {
  LoadedEntry entry;
  ReadEntry(s, slot, entry);
  DrawTile(s, slot, entry, x, y);
  ReleaseEntry(s, entry);
}

void ShowCommand(PicpakState& s, const std::string& word) {
  Pc& pc = *s.pc;
  LoadDriverImage(s);
  const int slot = FindEntry(s, UpperCase(word));
  if (slot == NoSlot) return;
  LoadedEntry entry;
  ReadEntry(s, slot, entry);
  SetWindowTitle(pc, "PICPAK SHOW \u2014 " + UpperCase(word));
  EnterGraphics(pc, "");
  ClearScreen(pc);
  DrawTile(s, slot, entry, 0, 0);
  WaitForKey(s);
  LeaveGraphics(pc);
  ReleaseEntry(s, entry);
}

void WalkPages(PicpakState& s, const PageSteps& steps) {
  int slot = 0;
  bool finished = false;
  while (!finished) {
    ClearScreen(*s.pc);
    for (int row = 0; row < PageRows; ++row) {
      for (int column = 0; column < PageColumns; ++column) {
        slot = NextNamedSlot(s, slot);
        if (slot > SlotCount) {
          finished = true;  // this position and the rest of the page stay blank
          continue;
        }
        const int x = PageColumnX[column], y = PageRowY[row];
        DrawSlotTile(s, slot, x, y);
        if (steps.afterTile != nullptr) steps.afterTile(s, slot, x, y);
      }
    }
    if (steps.afterPage != nullptr) steps.afterPage(s);
  }
}

void SlideshowCommand(PicpakState& s) {
  Pc& pc = *s.pc;
  LoadDriverImage(s);
  SetWindowTitle(pc, "PICPAK SLIDESHOW");
  EnterGraphics(pc, "");
  WalkPages(s, PageSteps{nullptr, WaitForKey});  // the last page, the blank one too, waits for its key
  LeaveGraphics(pc);
}

void ToBmpCommand(PicpakState& s) {
  Pc& pc = *s.pc;
  LoadDriverImage(s);
  PrintLine(s, std::string("Sending bmp's to: ") + ExportDirectory);
  EnterGraphics(pc, "");
  WalkPages(s, PageSteps{ExportTile, nullptr});
  LeaveGraphics(pc);
}
