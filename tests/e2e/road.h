// The road of one picture, as a user walks it: the picture, where the frame is put, which
// cells are painted in which colours, and the tile that should come out at the end. The
// headless and the real-window road tests both walk this road, one with input scripts,
// the other with X input.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/picture_maker.h"
#include "tests/e2e/tile_model.h"

// SNAPPO: the pointer goes to (CaptureMouseX, CaptureMouseY), the nudge keys in
// CaptureNudgeKeys move the frame one pixel each, then space captures.
constexpr int CaptureMouseX = 219;
constexpr int CaptureMouseY = 120;
constexpr const char* CaptureNudgeKeys = "62";  // one right, one down
constexpr int CaptureLeft = CaptureMouseX + 1;
constexpr int CaptureTop = CaptureMouseY + 1;
constexpr uint8_t CaptureBorderColour = 9;

constexpr uint32_t LibraryIndexBytes = 2850;  // a library's index before its streams

constexpr const char* RoadGifName = "LAKE.GIF";
constexpr const char* CaptureFileName = "SNAPPO.DAT";
constexpr const char* TileName = "SNAPPO";  // the library entry ADD makes of SNAPPO.DAT

// DABBLER starts with paint colour 7; the user steps it before each stroke.
enum class ColourStep { Plus, Minus, RightButton };
struct Stroke {
  std::vector<ColourStep> steps;            // before the stroke
  std::vector<std::pair<int, int>> points;  // screen pixels passed with the left button held
};
const std::vector<Stroke>& RoadStrokes();
constexpr uint8_t DabblerStartColour = 7;

// The tile as SNAPPO grabs it: the framed area with its colour-9 border.
TilePixels CapturedTile(const ScreenPicture& picture);
// The tile as DABBLER saves it: the strokes painted on the captured tile, then mirrored (R).
TilePixels EditedTile(const ScreenPicture& picture);

// The input scripts of the headless road.
std::string SnappoScript(const std::string& gifName, const std::string& frameShot = "");
std::string DabblerScript(const std::string& editShot = "");

// PAL.TXT as SNAPPO writes it for the 16 standard colours.
std::string StandardPaletteListing();

// PICPAK's LIST of a library that holds one tile in slot 1.
std::string OneTileListing(const std::string& name, uint32_t clen, uint16_t checksum);
// PICPAK's output after its banner line and the empty line that follows it.
std::string AfterBanner(const std::string& out);
uint16_t Checksum(const Bytes& bytes);  // as ADD computes it

// TOBMP's file of a standard tile: layout, colour table (BitmapRgb, then zeros) and
// every pixel showing the expected colour through the table.
::testing::AssertionResult BitmapShowsTile(const Bytes& file, const TilePixels& expected);

// The whole screen that SHOW shows: the tile at the top left, colour 0 elsewhere.
std::vector<uint8_t> ShowScreen(const TilePixels& tile);
