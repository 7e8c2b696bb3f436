// The screen services of the programs: graphics mode on and off, status, and each drawing
// step on the screen model, with the rule that drawing without graphics ends the program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "common/image_block.h"
#include "platform/headless_busy.h"
#include "platform/pc.h"
#include "platform/window_backend.h"

namespace {

constexpr int DrawingFailureExitCode = 1;
constexpr int NoWindowExitCode = 1;
constexpr int WindowPresentEvery = 64;  // drawing steps between looks at the window's clock

const char* const ClearTerminal = "\x1b[H\x1b[2J";

// Every drawing step comes here first: outside graphics mode it ends the program.
[[gnu::noinline, gnu::cold]] void NoGraphics(Pc& pc, const char* service);

inline void NeedGraphics(Pc& pc, const char* service) {
  if (pc.screen.mode != ScreenMode::Graphics) NoGraphics(pc, service);
}

void NoGraphics(Pc& pc, const char* service) {
  pc.screen.status = StatusNotInitialised;
  WriteErrorLine(pc, std::string("Graphics error: ") + service + " without graphics mode");
  Halt(pc, DrawingFailureExitCode);
}

// The drawing steps, as the trace names them.
enum class Step : uint8_t { EnterGraphics = 1, LeaveGraphics, Clear, Block, Pixel, Line, Box, Region, Row };

constexpr uint64_t TracePrime = 0x100000001B3ull;  // FNV-1a's 64-bit prime
// Weights of a step's arguments: their weighted sum is mixed in with one multiply, so a
// pixel costs one link of the chain, not one for each argument.
constexpr uint64_t ArgumentWeights[] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                        0xD6E8FEB86659FD93ull, 0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull};

// Each step and its arguments go into a hash, by which the input timing (the window's and
// the headless script's) tells a program that goes round drawing the same from one that
// is busy drawing something new; a step that changed a pixel is always something new.
void Trace(Pc& pc, Step step, std::initializer_list<int64_t> arguments, bool changed = true) {
  pc.screen.drawnSinceAsk = true;
  pc.screen.changedSinceAsk = pc.screen.changedSinceAsk || changed;
  uint64_t sum = uint64_t(step);
  size_t i = 0;
  for (const int64_t a : arguments) sum += uint64_t(a) * ArgumentWeights[i++ % std::size(ArgumentWeights)];
  pc.screen.drawTrace = (pc.screen.drawTrace ^ sum) * TracePrime;
}

// The open window shows the drawing every so many steps that changed it.
// Out of line, so that the drawing steps' short ways keep their registers.
[[gnu::noinline, gnu::cold]] void LookAtWindow(Pc& pc) { WindowAfterDrawing(pc); }

void ShowDrawing(Pc& pc, bool changed) {
  if (pc.devices.window != nullptr && changed && pc.screen.changes % WindowPresentEvery == 0) [[unlikely]] {
    LookAtWindow(pc);
  }
}

// After a drawing step: the input timing and the window learn of it.
void Drawn(Pc& pc, Step step, std::initializer_list<int64_t> arguments, bool changed) {
  Trace(pc, step, arguments, changed);
  ShowDrawing(pc, changed);
}

// KRO_VIDEO=fail (or options.video) gives a display whose graphics mode cannot be entered,
// for trying the programs' own answers to that.
bool GraphicsRefused(const Pc& pc) {
  const char* video = VideoSetting(pc.options);
  return video != nullptr && std::strcmp(video, FailingVideo) == 0;
}

void ResetDrawingState(ScreenState& screen) {
  // A screen that no drawing step has changed is as it was made, every pixel colour 0: the
  // memory is cleared once, when the machine is made.
  if (screen.changes != 0) ModelClear(screen);
  screen.drawColour = DefaultDrawColour;
  screen.fillColour = DefaultDrawColour;
}

}  // namespace

static_assert(RequestKinds == AskKinds, "one trace for each kind of request");

bool DrawnAnew(Pc& pc, InputAsk ask) {
  ScreenState& screen = pc.screen;
  // 0 stands for no drawing; a trace that happens to be 0 is taken as 1.
  const uint64_t trace = screen.drawnSinceAsk ? (screen.drawTrace != 0 ? screen.drawTrace : 1) : 0;
  uint64_t& before = screen.askTraces[int(ask)];
  const bool anew = screen.changedSinceAsk || (trace != 0 && trace != before);
  before = trace;
  screen.drawnSinceAsk = screen.changedSinceAsk = false;
  screen.drawTrace = 0;
  return anew;
}

void EnterGraphics(Pc& pc, const char*) {
  if (pc.screen.mode == ScreenMode::Graphics) {
    ResetDrawingState(pc.screen);
    Trace(pc, Step::EnterGraphics, {});
    return;
  }
  // The screen is the model at once; a window opens only when the program asks for input.
  if (GraphicsRefused(pc)) {
    pc.screen.mode = ScreenMode::GraphicsFailed;
    pc.screen.status = StatusNoDisplay;
    return;
  }
  pc.screen.mode = ScreenMode::Graphics;
  ResetDrawingState(pc.screen);
  Trace(pc, Step::EnterGraphics, {});
}

void ShowWindowForInput(Pc& pc) {
  if (pc.devices.backend != Backend::Window || pc.screen.mode != ScreenMode::Graphics || pc.devices.window != nullptr ||
      pc.devices.windowClosed) {
    return;
  }
  std::string why;
  if (OpenWindow(pc, why)) return;
  WriteErrorLine(pc, why);
  Halt(pc, NoWindowExitCode);
}

void LeaveGraphics(Pc& pc) {
  CloseWindow(pc);
  if (pc.screen.mode == ScreenMode::Graphics) Trace(pc, Step::LeaveGraphics, {});
  pc.screen.mode = ScreenMode::Text;
}

void EnterTextMode(Pc& pc) {
  LeaveGraphics(pc);
  if (pc.devices.errTerminal) {
    std::fputs(ClearTerminal, pc.options.err);
    std::fflush(pc.options.err);
  }
}

int GraphicsStatus(Pc& pc) {
  const int status = pc.screen.status;
  pc.screen.status = StatusOk;
  return status;
}

void ClearScreen(Pc& pc) {
  NeedGraphics(pc, "ClearScreen");
  Drawn(pc, Step::Clear, {}, ModelClear(pc.screen));
}

void DrawBlock(Pc& pc, int x, int y, const uint8_t* block, BlockMode mode) {
  NeedGraphics(pc, "DrawBlock");
  const bool changed = ModelDrawBlock(pc.screen, x, y, block, mode);
  // The block by its place in memory and its size: the programs draw from buffers of their own.
  Drawn(pc, Step::Block,
        {x, y, int64_t(mode), int64_t(reinterpret_cast<uintptr_t>(block)), BlockWidthLess1(block),
         BlockHeightLess1(block)},
        changed);
}

void GrabBlock(Pc& pc, int x1, int y1, int x2, int y2, uint8_t* buffer) {
  NeedGraphics(pc, "GrabBlock");
  if (!ModelGrabBlock(pc.screen, x1, y1, x2, y2, buffer)) pc.screen.status = StatusBlockTooLarge;
}

uint16_t BlockSize(int x1, int y1, int x2, int y2) { return ModelBlockSize(x1, y1, x2, y2); }

uint8_t ReadPixel(Pc& pc, int x, int y) {
  NeedGraphics(pc, "ReadPixel");
  return ModelReadPixel(pc.screen, x, y);
}

void PlotPixel(Pc& pc, int x, int y, uint8_t colour) {
  NeedGraphics(pc, "PlotPixel");
  Drawn(pc, Step::Pixel, {x, y, colour}, ModelPlotPixel(pc.screen, x, y, colour));
}

namespace {

// A row piece of the decoder's kind goes into the trace by its place and length only: a
// piece that changes no pixel holds the colours the screen has there, so two such pieces
// at one place are the same drawing whatever their colours, and a piece that changes a
// pixel is something new anyway.
//
// The piece in one word with its kind in the top bits: row and length are cut to 16
// bits, 12 for the row, so pieces that differ only beyond those are taken as the same
// drawing. The row's part, kind included, is the same for every piece of the row.
uint32_t RowPieceHigh(int y) {
  static_assert(uint32_t(Step::Row) < 16, "the kind in the top four bits");
  return uint32_t(y & 0xFFF) | uint32_t(Step::Row) << 28;
}

uint64_t RowPiece(uint32_t rowHigh, int x, int count) {
  return uint64_t(uint32_t(x)) | uint64_t(rowHigh | uint32_t(uint16_t(count)) << 12) << 32;
}

uint64_t RowPiece(int x, int y, int count) { return RowPiece(RowPieceHigh(y), x, count); }

// The trace so far goes through an odd multiplier, which keeps two different traces
// apart, and the piece is added: a request's first piece is its trace as it is, so the
// short way below needs no multiply.
uint64_t RowTrace(uint64_t trace, int x, int y, int count) {
  return trace * ArgumentWeights[0] ^ RowPiece(x, y, count);
}

void TraceRow(Pc& pc, int x, int y, int count, bool changed) {
  pc.screen.drawnSinceAsk = true;
  pc.screen.changedSinceAsk |= changed;
  pc.screen.drawTrace = RowTrace(pc.screen.drawTrace, x, y, count);
}

// Whether `count` colours and seven bytes past them lie on the screen itself (copied from
// there), so that they can be loaded in whole words.
bool ColoursOnScreen(const Pc& pc, const uint8_t* colours, int count) {
  // Colours below the screen wrap round to a large offset.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(colours) - reinterpret_cast<uintptr_t>(&pc.screen.pixels[0][0]);
  const size_t need = size_t(count) + 7;
  return count >= 0 && need <= sizeof pc.screen.pixels && offset <= sizeof pc.screen.pixels - need;
}

// Any row piece: clipped by the model, and outside graphics mode the end of the program.
[[gnu::noinline]] void PlotPiece(Pc& pc, int x, int y, const uint8_t* colours, int count) {
  NeedGraphics(pc, "PlotPixel");
  if (count <= 0) return;
  const bool changed = ModelPlotRow(pc.screen, x, y, colours, count, ColoursOnScreen(pc, colours, count));
  TraceRow(pc, x, y, count, changed);
  ShowDrawing(pc, changed);
}

// A packed piece the short way does not take: as the same colours in bytes.
[[gnu::noinline]] void PlotWordPiece(Pc& pc, int x, int y, uint64_t colours, int count) {
  if (count > 8) std::abort();  // a word holds eight pixels: a fault in the program
  uint8_t bytes[8];
  PutQuad(bytes, colours);
  PlotPiece(pc, x, y, bytes, count);
}

}  // namespace

// Asked once per code by a decoding loop: taken into the loop where the build links
// with link-time optimisation, an ordinary call elsewhere.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void PlotPixelWord(Pc& pc, int x, int y, uint64_t colours, int count) {
  // The short way: 1 to 8 pixels where a whole word of the row starts (x >= 0 too: a
  // negative one is a large unsigned); the last seven columns go the full way.
  if (pc.screen.mode == ScreenMode::Graphics && uint32_t(y) < uint32_t(ScreenHeight) && uint32_t(count - 1) < 8 &&
      uint32_t(x) <= uint32_t(ScreenWidth - 8)) [[likely]] {
    const bool changed = ModelPlotWholeWord(pc.screen, x, y, colours, count);
    TraceRow(pc, x, y, count, changed);
    ShowDrawing(pc, changed);
    return;
  }
  PlotWordPiece(pc, x, y, colours, count);
}

namespace {

// The two steps one after the other, where their short way together is not open.
[[gnu::noinline]] bool PlotPixelWordThenAsk(Pc& pc, int x, int y, uint64_t colours, int count) {
  PlotPixelWord(pc, x, y, colours, count);
  return KeyAvailable(pc);
}

// The piece of the short way was drawn, but its request is no busy poll: the screen notes
// the drawing as PlotPixelWord would have, and the request goes the full way.
[[gnu::noinline]] bool AskAfterPiece(Pc& pc, bool changed, uint64_t trace) {
  pc.screen.drawnSinceAsk = true;
  pc.screen.changedSinceAsk = changed;
  pc.screen.drawTrace = trace;
  return KeyAvailable(pc);
}

}  // namespace

PieceRow RowForPieces(Pc& pc, int y) {
  PieceRow row;
  row.y = y;
  row.trace = RowPieceHigh(y);
  if (pc.screen.mode == ScreenMode::Graphics && uint32_t(y) < uint32_t(ScreenHeight)) {
    row.pixels = pc.screen.pixels[y];
    row.wordStop = ScreenWidth - 8 + 1;  // PlotPixelWord's short way: the last seven columns go the full way
  }
  return row;
}

namespace {

// PlotPixels and then KeyAvailable, where their short way together is not open.
[[gnu::noinline]] bool PlotPixelsThenAsk(Pc& pc, int x, int y, const uint8_t* colours, int count) {
  PlotPixels(pc, x, y, colours, count);
  return KeyAvailable(pc);
}

// The short way of a piece and the poll after it is open with nothing drawn since the
// last request (so no trace and no change noted either) and the busy way open, which it
// only is under a script, where no window is there to be shown the drawing; `left` is
// the busy way's polls left, read before the piece is drawn. The piece is the request's
// whole drawing then: its trace and change go to the busy poll as they are, and the
// screen's notes of the drawing are only written when that poll is no busy one.
[[gnu::always_inline]] inline bool KeyAvailableAfterPiece(Pc& pc, const PieceRow& row, int x, int count, bool changed,
                                                          uint32_t left) {
  const uint64_t trace = RowPiece(row.trace, x, count);  // RowTrace from no trace
  if (!changed && !NewSinceBusyPoll(pc, InputAsk::KeyPoll, trace)) [[unlikely]] {
    return AskAfterPiece(pc, changed, trace);
  }
  NoteBusyPoll(pc, InputAsk::KeyPoll, left, trace);
  return false;
}

// Whether `count` colours from `colours` and the `count` pixels from `at` share a byte.
bool ColoursAmong(const uint8_t* colours, const uint8_t* at, int count) {
  const uintptr_t c = reinterpret_cast<uintptr_t>(colours), a = reinterpret_cast<uintptr_t>(at);
  return c < a + uintptr_t(count) && a < c + uintptr_t(count);
}

}  // namespace

// Out of the decoding loop, which keeps its registers for the short strings; this one
// step is all a longer string costs besides its pixels.
[[gnu::noinline]] bool PlotRowThenKeyAvailable(Pc& pc, const PieceRow& row, int x, const uint8_t* colours, int count) {
  // PlotPixels' piece of more than eight pixels that lies on the row whole, its colours
  // not among the pixels it draws (as a decoder copies from pixels drawn before).
  const uint32_t left = pc.devices.headless.busyLeft[int(InputAsk::KeyPoll)];
  if (row.wordStop == 0 || x < 0 || count <= 8 || count > ScreenWidth - x || pc.screen.drawnSinceAsk || left == 0 ||
      CloseSignalNoted() || ColoursAmong(colours, row.pixels + x, count)) [[unlikely]] {
    return PlotPixelsThenAsk(pc, x, row.y, colours, count);
  }
  const bool changed = ModelPlotLongPieceAt(pc.screen, row.pixels + x, colours, count);
  return KeyAvailableAfterPiece(pc, row, x, count, changed, left);
}

[[gnu::always_inline]] bool PlotRowWordThenKeyAvailable(Pc& pc, const PieceRow& row, int x, uint64_t colours,
                                                        int count) {
  // PlotPixelWord's piece.
  const uint32_t left = pc.devices.headless.busyLeft[int(InputAsk::KeyPoll)];
  if (uint32_t(x) >= row.wordStop || uint32_t(count - 1) >= 8 || pc.screen.drawnSinceAsk || left == 0 ||
      CloseSignalNoted()) [[unlikely]] {
    return PlotPixelWordThenAsk(pc, x, row.y, colours, count);
  }
  const bool changed = ModelPlotWholeWordAt(pc.screen, row.pixels + x, colours, count);
  return KeyAvailableAfterPiece(pc, row, x, count, changed, left);
}

[[gnu::always_inline]] void PlotPixels(Pc& pc, int x, int y, const uint8_t* colours, int count) {
  if (pc.screen.mode == ScreenMode::Graphics && uint32_t(y) < uint32_t(ScreenHeight)) [[likely]] {
    // Up to eight pixels go as one word, PlotPixelWord's piece. Colours copied from the
    // screen itself are loaded as a whole word.
    if (uint32_t(count - 1) < 8) [[likely]] {
      const bool onScreen = ColoursOnScreen(pc, colours, 1);  // eight bytes from `colours`
      PlotPixelWord(pc, x, y, LoadBytes(colours, onScreen ? 8 : size_t(count)), count);
      return;
    }
    // A longer piece that lies on the screen whole.
    if (x >= 0 && count > 0 && count <= ScreenWidth - x) {
      const bool changed = ModelPlotOnRow(pc.screen, x, y, colours, count, ColoursOnScreen(pc, colours, count));
      TraceRow(pc, x, y, count, changed);
      ShowDrawing(pc, changed);
      return;
    }
  }
  PlotPiece(pc, x, y, colours, count);
}
#pragma GCC diagnostic pop

const uint8_t* ScreenRows(Pc& pc) { return pc.screen.mode == ScreenMode::Graphics ? &pc.screen.pixels[0][0] : nullptr; }

void SetDrawColour(Pc& pc, uint8_t colour) {
  NeedGraphics(pc, "SetDrawColour");
  pc.screen.drawColour = colour & ColourMask;
}

void DrawLine(Pc& pc, int x1, int y1, int x2, int y2) {
  NeedGraphics(pc, "DrawLine");
  const bool changed = ModelDrawLine(pc.screen, x1, y1, x2, y2, pc.screen.drawColour);
  Drawn(pc, Step::Line, {x1, y1, x2, y2, pc.screen.drawColour}, changed);
}

void SetFillColour(Pc& pc, uint8_t colour) {
  NeedGraphics(pc, "SetFillColour");
  pc.screen.fillColour = colour & ColourMask;
}

void FillBox(Pc& pc, int x1, int y1, int x2, int y2) {
  NeedGraphics(pc, "FillBox");
  const bool changed = ModelFillBox(pc.screen, x1, y1, x2, y2, pc.screen.fillColour);
  Drawn(pc, Step::Box, {x1, y1, x2, y2, pc.screen.fillColour}, changed);
}

void FillRegion(Pc& pc, int x, int y, uint8_t borderColour) {
  NeedGraphics(pc, "FillRegion");
  const bool changed = ModelFillRegion(pc.screen, x, y, borderColour, pc.screen.fillColour);
  Drawn(pc, Step::Region, {x, y, borderColour, pc.screen.fillColour}, changed);
}

void ReadPalette(Pc& pc, PaletteRecord& palette) {
  NeedGraphics(pc, "ReadPalette");
  palette.size = ScreenColours;
  std::memcpy(palette.colours, StandardPaletteValues, sizeof palette.colours);
}

// The display layer needs no driver; the image is kept as handed over, never read.
int RegisterDriverImage(Pc& pc, const uint8_t* image, uint32_t length) {
  pc.screen.driverImage = image;
  pc.screen.driverImageLength = length;
  return 0;
}
