// Placeholder services until the display and device work lands: each stops the program.
#include <cstdio>
#include <cstdlib>

#include "platform/pc.h"

// Expands to a whole function body, braces included, so a use takes no semicolon after it. Because
// std::abort never returns, the same body also serves functions with a result, such as
// GraphicsStatus, without a return statement. The abort runs no destructors or atexit handlers.
#define KRO_UNBUILT(name) { std::fprintf(stderr, "%s: not built yet\n", name); std::abort(); }

// Unlike the macro-built services below, this one and StopDevices return normally, so a run that
// calls them but no other service here is not stopped.
void StartDevices(Pc&) {}
void StopDevices(Pc&) {}
// The name is a string typed by hand, so it must be kept the same as the function's: a call here
// prints "EnterGraphics: not built yet" to stderr, then aborts.
void EnterGraphics(Pc&, const char*) KRO_UNBUILT("EnterGraphics")
void LeaveGraphics(Pc&) KRO_UNBUILT("LeaveGraphics")
void EnterTextMode(Pc&) KRO_UNBUILT("EnterTextMode")
int GraphicsStatus(Pc&) KRO_UNBUILT("GraphicsStatus")
void ClearScreen(Pc&) KRO_UNBUILT("ClearScreen")
void DrawBlock(Pc&, int, int, const uint8_t*, BlockMode) KRO_UNBUILT("DrawBlock")
void GrabBlock(Pc&, int, int, int, int, uint8_t*) KRO_UNBUILT("GrabBlock")
uint16_t BlockSize(int, int, int, int) KRO_UNBUILT("BlockSize")
uint8_t ReadPixel(Pc&, int, int) KRO_UNBUILT("ReadPixel")
void PlotPixel(Pc&, int, int, uint8_t) KRO_UNBUILT("PlotPixel")
void SetDrawColour(Pc&, uint8_t) KRO_UNBUILT("SetDrawColour")
void DrawLine(Pc&, int, int, int, int) KRO_UNBUILT("DrawLine")
void SetFillColour(Pc&, uint8_t) KRO_UNBUILT("SetFillColour")
void FillBox(Pc&, int, int, int, int) KRO_UNBUILT("FillBox")
void FillRegion(Pc&, int, int, uint8_t) KRO_UNBUILT("FillRegion")
void ReadPalette(Pc&, PaletteRecord&) KRO_UNBUILT("ReadPalette")
int RegisterDriverImage(Pc&, const uint8_t*, uint32_t) KRO_UNBUILT("RegisterDriverImage")
bool KeyAvailable(Pc&) KRO_UNBUILT("KeyAvailable")
uint8_t ReadKeyCode(Pc&) KRO_UNBUILT("ReadKeyCode")
void SetWindowCloseKey(Pc&, uint8_t) KRO_UNBUILT("SetWindowCloseKey")
void ConsoleWrite(Pc&, const std::string&) KRO_UNBUILT("ConsoleWrite")
void ConsoleWriteLine(Pc&, const std::string&) KRO_UNBUILT("ConsoleWriteLine")
std::string ConsoleReadLine(Pc&) KRO_UNBUILT("ConsoleReadLine")
void Intr(Pc&, uint8_t, Registers&) KRO_UNBUILT("Intr")
FarPtr GetIntVec(Pc&, uint8_t) KRO_UNBUILT("GetIntVec")
void SetIntVec(Pc&, uint8_t, FarPtr) KRO_UNBUILT("SetIntVec")
uint8_t PeekByte(Pc&, FarPtr) KRO_UNBUILT("PeekByte")
