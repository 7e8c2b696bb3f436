// SNAPPO's main routine: its stages in their fixed order, the console texts and the
// machine behind the pure reader and decoder.
#include "snappo/snappo.h"

#include "snappo/lzw_decode_loop.h"

namespace {

// Console texts.
constexpr char TextNoMemory[] = "Insufficient memory available!";
constexpr char TextStartup[] =
    "A mouse driver must be used with this program.\n"
    "Captured image will be written to SNAPPO.DAT.\n"
    "Press [space] to capture, [ESC] to quit, and mouse or 8/4/6/2 to move\n"
    "\n";
constexpr char TextPrompt[] = "Input Filename (.GIF File in 640x350x16 res): ";
constexpr char TextOpenError[] = "Error opening file ";
constexpr char TextPressKey[] = ". Press any key ";
constexpr char TextReading[] = "Reading . . . ";
constexpr char TextNotGif[] = "Not a GIF file, or header read error. Press any key ";
constexpr char TextNotDecodable[] = "Not a 16 color GIF, or bad code size. Press any key ";
constexpr char TextColours[] = "Colors: ";
constexpr char TextWidth[] = "Width: ";
constexpr char TextHeight[] = "Height: ";
constexpr char TextUnblocking[] = "Unblocking";

// ---------------------------------------------------------------- machine hooks

// Every data buffer is reserved with the memory check; too little memory ends the run.
uint8_t* ReserveBuffer(Pc& pc, uint32_t size) {
  if (MaxAvail(pc) < size) {
    EnterTextMode(pc);
    ConsoleWriteLine(pc, TextNoMemory);
    Halt(pc, 0);
  }
  return GetMem(pc, size);
}

uint8_t* ReserveDataBuffer(void* context) { return ReserveBuffer(*static_cast<Pc*>(context), DataBufferBytes); }

void ReleaseDataBuffer(void* context, uint8_t* buffer) { FreeMem(*static_cast<Pc*>(context), buffer, DataBufferBytes); }

// The record reader's context: the open picture file of the run.
struct GifFileSource {
  Pc* pc;
  DosFile* file;
};

uint32_t ReadGifRecord(void* context, uint8_t* buffer, uint32_t count) {
  const GifFileSource& source = *static_cast<GifFileSource*>(context);
  uint32_t got = 0;
  DosTryRead(*source.pc, *source.file, buffer, count, got);  // short and failed reads go unreported
  return got;
}

// A key was there while decoding: ESC stops the decode, a key without a character is
// taken whole so that its scan code is not read as a key of its own.
[[gnu::noinline]] bool TakeDecodeKey(Pc& pc) {
  const uint8_t key = ReadKeyCode(pc);
  if (key == ExtendedKeyPrefix) ReadKeyCode(pc);
  return key == KeyEsc;
}

// The decoder's sink: pixels go to the screen as they are decoded, and no copy of the
// picture is kept; one key per code at most. Both are asked for every code, so their
// short ways are taken into the decoding loop whole where the build can.
struct ScreenSink {
  Pc& pc;
  const uint8_t* screen;  // the strings drawn are copied back from here
  PieceRow row;           // the row the strings are drawn along

  [[gnu::always_inline]] void Plot(int x, int y, const uint8_t* colours, int count) {
    PlotPixels(pc, x, y, colours, count);
  }
  [[gnu::always_inline]] bool Escape() { return KeyAvailable(pc) && TakeDecodeKey(pc); }
  void BeginRow(int y) { row = RowForPieces(pc, y); }
  [[gnu::always_inline]] bool PlotThenEscape(int x, int, const uint8_t* colours, int count) {
    return PlotRowThenKeyAvailable(pc, row, x, colours, count) && TakeDecodeKey(pc);
  }
  [[gnu::always_inline]] bool PlotWordThenEscape(int x, int, uint64_t colours, int count) {
    return PlotRowWordThenKeyAvailable(pc, row, x, colours, count) && TakeDecodeKey(pc);
  }
};

// ---------------------------------------------------------------- stages

[[noreturn]] void WaitKeyAndEnd(Pc& pc, const std::string& message) {
  ConsoleWriteLine(pc, message);
  ReadKeyCode(pc);
  Halt(pc, 0);
}

void AskAndOpen(Pc& pc, SnappoState& s) {
  ConsoleWrite(pc, TextStartup);
  ConsoleWrite(pc, TextPrompt);
  s.GifFileName = ConsoleReadLine(pc).substr(0, MaxFileNameLength);
  // The picture is only read, so a read-only file can be grabbed too.
  if (DosTryOpen(pc, s.GifFileName, FileAccess::Read, s.gifFile) != DosOk) {
    WaitKeyAndEnd(pc, TextOpenError + s.GifFileName + TextPressKey);
  }
  SetWindowTitle(pc, "SNAPPO \u2014 " + s.GifFileName);
}

void ListColourTable(Pc& pc, SnappoState& s) {
  DosFile palette;
  DosCreate(pc, PaletteFileName, palette);
  for (int i = 0; i < s.header.ColourCount; ++i) {
    ReadColourEntry(s.input, s.header, i);
    DosWriteText(pc, palette, PaletteLine(s.header, i));
  }
  DosClose(pc, palette);
  ConsoleWriteLine(pc, "");
}

void ReadHeader(Pc& pc, SnappoState& s) {
  ConsoleWriteLine(pc, TextReading);
  ReadRecord(s.input);
  if (!ReadSignature(s.input)) WaitKeyAndEnd(pc, TextNotGif);
  ReadScreenDescriptor(s.input, s.header);
  ConsoleWrite(pc, TextColours + std::to_string(s.header.ColourCount));
  if (s.header.globalTable) ListColourTable(pc, s);
  ReadImageDescriptor(s.input, s.header);
  ConsoleWriteLine(pc, TextWidth + std::to_string(s.header.ImageWidth));
  ConsoleWriteLine(pc, TextHeight + std::to_string(s.header.ImageHeight));
  if (!DecodablePicture(s.header)) WaitKeyAndEnd(pc, TextNotDecodable);
  SetLzwStartValues(s.header, s.lzw, s.place);
}

void UnblockData(Pc& pc, SnappoState& s) {
  ConsoleWriteLine(pc, TextUnblocking);
  Unblock(s.input, s.data, BufferHooks{ReserveDataBuffer, ReleaseDataBuffer, &pc});
  FreeMem(pc, s.input.InputBuffer, BufferSize);
  s.input.InputBuffer = nullptr;
}

void Decode(Pc& pc, SnappoState& s) {
  ScreenSink sink{pc, ScreenRows(pc), {}};
  DecodeEnd end = DecodeInto(s.lzw, s.place, s.data, BufferHooks{ReserveDataBuffer, ReleaseDataBuffer, &pc}, sink);
  if (end == DecodeEnd::Escape) {
    EnterTextMode(pc);
    Halt(pc, 0);
  }
  // The end code, or the end of what the buffers hold: the picture is as complete as it gets.
  ConsoleWriteLine(pc, std::string(1, char(KeyBell)));
}

void Finish(Pc& pc, SnappoState& s) {
  uint16_t length = BlockSize(0, 0, TileWidth - 1, TileHeight - 1);
  LeaveGraphics(pc);
  ConsoleWriteLine(pc, std::to_string(length));
  DosClose(pc, s.gifFile);
  FreeMem(pc, s.data.DataBuffer1, DataBufferBytes);
  s.data.DataBuffer1 = nullptr;
}

}  // namespace

int SnappoRun(Pc& pc) {
  SnappoState& s = MakeProgramState<SnappoState>(pc);
  GifFileSource gifSource{&pc, &s.gifFile};  // read from only while the body runs
  s.input.source = RecordSource{ReadGifRecord, &gifSource};
  s.data.DataBuffer1 = ReserveBuffer(pc, DataBufferBytes);
  s.input.InputBuffer = ReserveBuffer(pc, BufferSize);
  AskAndOpen(pc, s);
  ReadHeader(pc, s);
  UnblockData(pc, s);
  PrepareScreen(pc, s.capture);
  Decode(pc, s);
  CaptureLoop(pc, s.capture, s.header.EgaValueTable);
  Finish(pc, s);
  return 0;
}
