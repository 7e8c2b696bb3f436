// The canvas: the picture loaded onto the screen and into PixelBuffer, the cell grid, the
// cells drawn from PixelBuffer, the swatch, and the picture written back on Q.
#include "dabbler/canvas.h"

#include <cstring>

#include "common/image_block.h"

namespace {

constexpr const char* GraphicsDriverPath = "";  // the driver sits in the current directory

// The largest picture of the canvas must fit the block buffer, whole, when it is grabbed.
static_assert(BlockLength(CanvasMaxColumns, CanvasMaxRows) <= BlockBufferBytes);
static_assert(CanvasMaxColumns * PixelColumnBytes <= PixelBufferBytes);
static_assert(LifeSizeLeft + CanvasMaxColumns - 1 == ScreenWidth - 1);

}  // namespace

std::string PictureMisfit(uint32_t width, uint32_t height) {
  if (width <= CanvasMaxColumns && height >= CanvasMinRows && height <= CanvasMaxRows) return "";
  return "Picture " + std::to_string(width) + " x " + std::to_string(height) +
         " does not fit the editor (1 to 181 columns, 2 to 200 rows)";
}

void LoadPicture(Pc& pc, Dabbler& d) {
  d.WidthLess1 = NewPictureWidthLess1;
  d.HeightLess1 = NewPictureHeightLess1;
  EnterGraphics(pc, GraphicsDriverPath);
  ConsoleWriteLine(pc, std::to_string(GraphicsStatus(pc)));
  DosFile file;
  // Loading only reads, so a picture that may only be read opens as well. Only a file that
  // is not there gives a new picture: one that is there but does not open (no permission,
  // a read error) stops the run before anything can overwrite it.
  int error = DosTryOpen(pc, d.FileName, FileAccess::Read, file);
  if (error != DosOk && error != ErrFileNotFound) RunTimeError(pc, error, d.FileName);
  if (error == DosOk) {
    uint32_t got = DosRead(pc, file, d.BlockBuffer, BlockBufferBytes);
    DosClose(pc, file);
    // Whatever the header claims beyond the file's end reads as colour 0.
    std::memset(d.BlockBuffer + got, 0, BlockBufferBytes - got);
    uint16_t widthLess1 = BlockWidthLess1(d.BlockBuffer);
    uint16_t heightLess1 = BlockHeightLess1(d.BlockBuffer);
    std::string misfit = PictureMisfit(uint32_t(widthLess1) + 1, uint32_t(heightLess1) + 1);
    if (!misfit.empty()) {
      LeaveGraphics(pc);
      ConsoleWriteLine(pc, misfit);
      Halt(pc, 0);
    }
    DrawBlock(pc, LifeSizeLeft, LifeSizeTop, d.BlockBuffer, Copy);
    d.WidthLess1 = widthLess1;
    d.HeightLess1 = heightLess1;
  }
  d.Columns = uint16_t(d.WidthLess1 + 1);
  d.Rows = uint16_t(d.HeightLess1 + 1);
}

void DrawGrid(Pc& pc, Dabbler& d) {
  d.CellWidth = uint16_t(GridWidthSpan / d.Columns);
  d.CellHeight = uint16_t(GridHeightSpan / d.HeightLess1);
  int right = d.Columns * d.CellWidth;
  int bottom = d.Rows * d.CellHeight;
  // In the drawing colour that EnterGraphics left, 15; nothing draws over these lines later.
  for (int k = 0; k <= d.Columns; ++k) DrawLine(pc, k * d.CellWidth, 0, k * d.CellWidth, bottom);
  for (int k = 0; k <= d.Rows; ++k) DrawLine(pc, 0, k * d.CellHeight, right, k * d.CellHeight);
}

void ReadLifeSize(Pc& pc, Dabbler& d) {
  for (int c = 1; c <= d.Columns; ++c) {
    for (int r = 1; r <= d.Rows; ++r) PixelAt(d, c, r) = ReadPixel(pc, LifeSizeX(c), LifeSizeY(r));
  }
}

void WriteLifeSize(Pc& pc, Dabbler& d) {
  for (int c = 1; c <= d.Columns; ++c) {
    for (int r = 1; r <= d.Rows; ++r) PlotPixel(pc, LifeSizeX(c), LifeSizeY(r), PixelAt(d, c, r));
  }
}

void DrawCell(Pc& pc, Dabbler& d, int c, int r, uint8_t colour) {
  // Cells one pixel wide or high (pictures of 164 rows and more) have no interior
  // between their grid lines, so there is nothing to fill.
  if (d.CellWidth < 2 || d.CellHeight < 2) return;
  int left = (c - 1) * d.CellWidth;
  int top = (r - 1) * d.CellHeight;
  SetFillColour(pc, colour);
  FillBox(pc, left + 1, top + 1, left + d.CellWidth - 1, top + d.CellHeight - 1);
}

void DrawAllCells(Pc& pc, Dabbler& d) {
  for (int c = 1; c <= d.Columns; ++c) {
    for (int r = 1; r <= d.Rows; ++r) DrawCell(pc, d, c, r, PixelAt(d, c, r));
  }
}

void DrawSwatch(Pc& pc, Dabbler& d) {
  SetFillColour(pc, d.PaintColour);
  FillBox(pc, SwatchLeft, SwatchTop, SwatchRight, SwatchBottom);
}

int SavePicture(Pc& pc, Dabbler& d) {
  int right = LifeSizeX(d.Columns);
  int bottom = LifeSizeY(d.Rows);
  GrabBlock(pc, LifeSizeLeft, LifeSizeTop, right, bottom, d.BlockBuffer);
  uint16_t length = BlockSize(LifeSizeLeft, LifeSizeTop, right, bottom);
  // A created file is written whole: the old picture stays as it was until the new one is
  // complete on the disk, so a failed save leaves it untouched. A picture that may only be
  // read is refused at the create, a full disk at the close. The empty name is standard
  // output, whose failures stop the run: what went out cannot be taken back for a retry.
  DosFile file;
  int error = DosTryCreate(pc, d.FileName, file);
  if (error != DosOk) return error;
  DosBlockWrite(pc, file, d.BlockBuffer, length);
  return DosTryClose(pc, file);
}

std::string SaveFailedLine(const std::string& fileName, int error) {
  return "Picture not saved to " + fileName + ": " + DosErrorText(error) + " (error " + std::to_string(error) +
         "); Q tries again, A quits without saving";
}
