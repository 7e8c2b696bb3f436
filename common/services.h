// The services the three programs take from the machine they run on: program start and
// end, heap, disk files, screen, keyboard, console and the mouse driver behind interrupt 33h.
// Declarations only; platform/ provides them, and common/machine.h the numbers they speak
// in. Every service takes the machine (`Pc`) first, so a whole program can run twice in
// one process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "common/machine.h"

struct Pc;  // the machine a program runs on; defined in platform/pc.h

// ---------------------------------------------------------------- program start and end

enum class MouseSetup : uint8_t {
  Driver,        // a driver sits behind interrupt 33h
  NoDriver,      // vector 33h is zero
  IretVector,    // vector 33h points at an IRET
  ResetRefused,  // a driver whose reset answers AX = 0
};

constexpr uint32_t DefaultHeapBytes = 400000;  // free heap of a DOS machine with the programs loaded

struct PcOptions {
  FILE* in = stdin;                   // standard input stream (empty file name when reading)
  FILE* out = stdout;                 // standard output stream (PICPAK's text, empty file name when writing)
  FILE* err = stderr;                 // console text and run-time error lines
  const char* video = nullptr;        // "headless" or "window"; null takes KRO_VIDEO
  const char* inputScript = nullptr;  // headless input script; null takes KRO_INPUT
  MouseSetup mouse = MouseSetup::Driver;
  uint16_t mouseButtons = 2;  // BX answered by the driver's reset
  uint32_t heapBytes = DefaultHeapBytes;
#ifdef KRO_TEST_HOOKS     // test builds only: an installed program has no fault injector
  int failDiskOp = 0;     // fault tests: the Nth disk operation (1-based) fails; 0 = never
  int failDiskError = 5;  // DOS error code of that failure (100/101 give a short read/write)
#endif
};

// A program's body: runs on `pc`, returns its exit code.
using ProgramBody = int (*)(Pc& pc);

// Builds a machine from the options and the command line (argv[0] is the program name),
// runs the body, runs the exit actions (also after a stop), takes the machine down and
// returns the exit code.
int RunProgram(const PcOptions& options, int argc, const char* const* argv, ProgramBody body);

// Command-line words: the text after the program name split at every byte <= 32.
int ParamCount(Pc& pc);
std::string ParamStr(Pc& pc, int index);  // 1-based; "" when missing

// Ends the program at once from any depth; exit actions still run.
[[noreturn]] void Halt(Pc& pc, int exitCode);
// One line "Runtime error N: description (file)" on the console stream, started on a line
// of its own, then Halt(N). The program ends with N as its exit code, also when the stop
// comes in an exit action or in the closing of the files at the end; the first stop of a
// run gives the exit code.
[[noreturn]] void RunTimeError(Pc& pc, int code, const std::string& fileName);

// Run-time error numbers of the disk operating system and the runtime.
constexpr int ErrFileNotFound = 2;
constexpr int ErrPathNotFound = 3;
constexpr int ErrTooManyOpenFiles = 4;
constexpr int ErrAccessDenied = 5;
constexpr int ErrInvalidHandle = 6;
constexpr int ErrInvalidDrive = 15;
constexpr int ErrNotSameDevice = 17;
constexpr int ErrWriteFault = 29;      // the device failed while writing (an I/O error)
constexpr int ErrReadFault = 30;       // the device failed while reading
constexpr int ErrGeneralFailure = 31;  // a host failure that no other code describes
constexpr int ErrShortRead = 100;      // fewer bytes read than asked
constexpr int ErrShortWrite = 101;     // fewer bytes written than asked (a full disk too)
constexpr int ErrFileNotOpen = 103;
constexpr int ErrHeapOverflow = 203;
// What a run-time error line says of `code`: "disk write error" for 101.
std::string DosErrorText(int code);

// Exit actions: the newest runs first; an action that wants the older one to run puts it
// back with SetExitAction before it returns (the chain of the target system).
struct ExitAction {
  void (*run)(Pc& pc, void* context) = nullptr;
  void* context = nullptr;
};
ExitAction GetExitAction(Pc& pc);
void SetExitAction(Pc& pc, ExitAction action);
// Installs `action` as the newest exit action and hands on for it: the action in place
// before is put back just before `action` runs, so it runs next even when `action` ends in
// a stop, and `action` keeps no record of it.
void ChainExitAction(Pc& pc, ExitAction action);

// A program's state: one plain struct, made once at the start of the body. It outlives
// the body (exit actions use it after a stop from any depth) and is released when the
// last exit action has run, before the files are closed and the heap is freed. It is not
// taken from the heap that MaxAvail reports: that is for the program's buffers.
template <class State>
State& MakeProgramState(Pc& pc);

// What MakeProgramState leaves with the machine: the state and how to release it.
void KeepProgramState(Pc& pc, void* state, void (*release)(void* state));
// Storage of zero bytes (a state, the machine): pages of it never used are never mapped.
void* ZeroedStorage(size_t size);  // throws std::bad_alloc when the host has none
void FreeZeroedStorage(void* storage, size_t size);
// The state is made on zeroed storage and not cleared again: members without an
// initialiser (a state's large tables) hold zeros, as `State{}` would leave them, without
// each of their pages being written first.
template <class State>
State& MakeProgramState(Pc& pc) {
  static_assert(alignof(State) <= alignof(std::max_align_t), "zeroed storage is aligned for any scalar");
  State* state = new (ZeroedStorage(sizeof(State))) State;
  KeepProgramState(pc, state, [](void* made) {
    static_cast<State*>(made)->~State();
    FreeZeroedStorage(made, sizeof(State));
  });
  return *state;
}

// ---------------------------------------------------------------- heap

uint32_t MaxAvail(Pc& pc);               // largest free block in bytes
uint8_t* GetMem(Pc& pc, uint32_t size);  // zeroed; too little memory: run-time error 203
void FreeMem(Pc& pc, uint8_t* block, uint32_t size);

// ---------------------------------------------------------------- disk files
// Names are spelled as the programs spell them: case-insensitive, '\' or '/' between
// directories, a drive letter maps to the host directory in KRO_DRIVE_<letter>.
// An empty name is the standard input stream when opened and standard output when created.

enum class FileAccess : uint8_t { Read, Write, ReadWrite };

struct DosFile {
  int handle = -1;  // slot in the machine's file table; -1 when closed
};

constexpr int DosOk = 0;  // what a tested operation returns when it succeeded

// Tested operations: return DosOk or the DOS error code, and leave the file closed on failure.
int DosTryOpen(Pc& pc, const std::string& name, FileAccess access, DosFile& file);
// A created file is written whole: its content is kept until DosClose puts it, flushed,
// in place of the old file of that name in one step, and the old file stays as it was
// until then (a run that stops first, or DosDiscard, changes nothing on the disk). The
// file put in place keeps the old one's permission bits, owner and group, and a symbolic
// link stays a link to the replaced file.
int DosTryCreate(Pc& pc, const std::string& name, DosFile& file);  // read/write, empty
int DosTryRead(Pc& pc, DosFile& file, void* buffer, uint32_t count, uint32_t& got);

// Untested operations: any failure is the run-time error stop.
void DosOpen(Pc& pc, const std::string& name, FileAccess access, DosFile& file);
void DosCreate(Pc& pc, const std::string& name, DosFile& file);
// As DosCreate; where there is no old file to keep, the new one takes the permission bits
// and group of `model` (a copy of a private file stays private).
void DosCreateLike(Pc& pc, const std::string& name, const std::string& model, DosFile& file);
// As DosCreateLike, but the name itself takes a new file of its own: a symbolic or hard
// link at the name is replaced, never followed or written through (a backup that is a link
// to the file it backs up would otherwise be that file).
void DosCreateFresh(Pc& pc, const std::string& name, const std::string& model, DosFile& file);
uint32_t DosRead(Pc& pc, DosFile& file, void* buffer, uint32_t count);          // may return fewer at the end
void DosBlockRead(Pc& pc, DosFile& file, void* buffer, uint32_t count);         // short: error 100
void DosBlockWrite(Pc& pc, DosFile& file, const void* buffer, uint32_t count);  // short: error 101
void DosWriteText(Pc& pc, DosFile& file, const std::string& text);
// Positions and sizes are 64-bit on the host. The 32-bit ones are the target system's: a
// value they cannot hold is the run-time error stop 31, never taken modulo 2^32.
void DosSeek(Pc& pc, DosFile& file, uint64_t position);
uint32_t DosFilePos(Pc& pc, DosFile& file);
uint32_t DosFileSize(Pc& pc, DosFile& file);
uint64_t DosFilePos64(Pc& pc, DosFile& file);
uint64_t DosFileSize64(Pc& pc, DosFile& file);
void DosCommit(Pc& pc, DosFile& file);  // everything written so far is on the disk
// A created file will grow to `bytes`: its room is made at once, so the writes that follow
// fill it without moving what is there. Nothing else changes; for other files, nothing.
void DosReserve(Pc& pc, DosFile& file, uint32_t bytes);
void DosClose(Pc& pc, DosFile& file);
// DosClose, tested: DosOk or the DOS error code of the close (for a created file, of
// putting it in place: a full disk, a file gone read-only), and the file is closed either
// way; a created file that failed is dropped and the old file stays as it was.
int DosTryClose(Pc& pc, DosFile& file);
void DosDiscard(Pc& pc, DosFile& file);  // closes; a created file is dropped, not put in place
void DosRename(Pc& pc, const std::string& from, const std::string& to);   // target must not exist
void DosReplace(Pc& pc, const std::string& from, const std::string& to);  // atomic, over an existing target
void DosErase(Pc& pc, const std::string& name);
bool DosExists(Pc& pc, const std::string& name);  // changes nothing
// An existing name that DosCreateFresh would give a new file must be one it may replace
// (not read-only, not a directory, device or FIFO, in a directory where files can be
// made): otherwise the run-time error stop, as that create would give. No file: fine.
void DosRequireReplaceable(Pc& pc, const std::string& name);
// One writer at a time: an exclusive lock on the file `name` names (its links followed, so
// every name and link of it shares one lock), or on its directory while it does not exist,
// held until the program ends and handed on to each new file put in its place. Waits at
// most `patienceMs` for another program holding it (< 0: as long as it takes); false when
// that was not long enough. Where no lock can be had, one line says why and the run ends
// before anything has changed. Not counted as a disk operation.
bool DosLockPlace(Pc& pc, const std::string& name, int patienceMs);
// Lets go of that lock before the program ends, for a program that has read all it needs
// and will only wait for a person from now on. Nothing when none is held.
void DosUnlockPlace(Pc& pc);

// ---------------------------------------------------------------- screen (EGA 640 x 350 x 16)

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 350;
constexpr int ScreenColours = 16;
static_assert(ColourMask == ScreenColours - 1);

enum BlockMode : uint8_t { Copy = 0, Xor = 1 };

struct PaletteRecord {
  uint8_t size;        // 16
  int8_t colours[16];  // hardware value of each colour number
};

void EnterGraphics(Pc& pc, const char* driverPath);
void LeaveGraphics(Pc& pc);
void EnterTextMode(Pc& pc);
int GraphicsStatus(Pc& pc);  // 0, or a negative code of the last failure; resets to 0
void ClearScreen(Pc& pc);
void DrawBlock(Pc& pc, int x, int y, const uint8_t* block, BlockMode mode);
void GrabBlock(Pc& pc, int x1, int y1, int x2, int y2, uint8_t* buffer);
uint16_t BlockSize(int x1, int y1, int x2, int y2);  // 0 when the block would exceed 65535 bytes
uint8_t ReadPixel(Pc& pc, int x, int y);
void PlotPixel(Pc& pc, int x, int y, uint8_t colour);
// PlotPixel for `count` pixels from (x, y) rightwards, in one step (a decoder's rows).
void PlotPixels(Pc& pc, int x, int y, const uint8_t* colours, int count);
// The same for 0 to 8 pixels packed in a word, pixel i's colour in byte i (GetQuad order;
// bytes past `count` are ignored): a decoder's short strings, made in a register.
void PlotPixelWord(Pc& pc, int x, int y, uint64_t colours, int count);
// A row of the screen for a decoder's steps (PlotRowWordThenKeyAvailable), with the row's
// own tests made once: taken with RowForPieces in graphics mode, good while it lasts.
// Only the screen services read it.
struct PieceRow {
  uint8_t* pixels = nullptr;  // the row's first pixel
  uint32_t wordStop = 0;      // a piece from a column below this takes the short way; 0 off the screen
  uint32_t trace = 0;         // the row's part of each piece's trace
  int y = 0;
};
PieceRow RowForPieces(Pc& pc, int y);
// PlotPixelWord on the row's y, then KeyAvailable, as one step: a decoder's step for
// most codes.
bool PlotRowWordThenKeyAvailable(Pc& pc, const PieceRow& row, int x, uint64_t colours, int count);
// The same with PlotPixels, for longer strings.
bool PlotRowThenKeyAvailable(Pc& pc, const PieceRow& row, int x, const uint8_t* colours, int count);
// The screen's colour numbers as they stand, ScreenWidth a row from the top (a decoder
// copies what it drew from there); read only, and null outside graphics mode.
const uint8_t* ScreenRows(Pc& pc);
void SetDrawColour(Pc& pc, uint8_t colour);
void DrawLine(Pc& pc, int x1, int y1, int x2, int y2);
void SetFillColour(Pc& pc, uint8_t colour);
void FillBox(Pc& pc, int x1, int y1, int x2, int y2);
void FillRegion(Pc& pc, int x, int y, uint8_t borderColour);
void ReadPalette(Pc& pc, PaletteRecord& palette);
int RegisterDriverImage(Pc& pc, const uint8_t* image, uint32_t length);

// ---------------------------------------------------------------- keyboard and console

bool KeyAvailable(Pc& pc);
uint8_t ReadKeyCode(Pc& pc);  // a key without a character gives ExtendedKeyPrefix, then its scan code

// What closing the window (or a signal to end) means to the program: from then on every
// key read gives `key` (Esc unless the program says otherwise), the mouse stands still
// with no button held and typed lines come back empty. SNAPPO keeps Esc, DABBLER asks for Q (its work is saved).
void SetWindowCloseKey(Pc& pc, uint8_t key);
// True once the program was told to close from outside (its window closed or gone, or a
// signal to end: SIGTERM, SIGHUP, SIGINT): every key read gives the close key from then on,
// so no one is left to answer a question.
bool CloseRequested(Pc& pc);

// The title of the window that shows the screen: the program and its file, for example
// "SNAPPO — rose.gif". Kept for a window that opens later.
void SetWindowTitle(Pc& pc, const std::string& title);

// Console text of SNAPPO and DABBLER goes to the console stream (options.err), never to
// standard output; a line ends with "\n". A console that cannot be written is the
// run-time error stop 101. A typed line is echoed there as typed, with its
// line end, unless it comes from a terminal that echoes it itself.
void ConsoleWrite(Pc& pc, const std::string& text);
void ConsoleWriteLine(Pc& pc, const std::string& text);
std::string ConsoleReadLine(Pc& pc);  // typed with Backspace editing, ended by Enter; at most 255

// ---------------------------------------------------------------- interrupts and mouse driver

struct Registers {
  uint16_t ax, bx, cx, dx, bp, si, di, ds, es, flags;
};

struct FarPtr {
  uint16_t segment;
  uint16_t offset;
};

void Intr(Pc& pc, uint8_t interrupt, Registers& registers);  // software interrupt
FarPtr GetIntVec(Pc& pc, uint8_t interrupt);
void SetIntVec(Pc& pc, uint8_t interrupt, FarPtr vector);
uint8_t PeekByte(Pc& pc, FarPtr address);  // the byte at a vector's address
