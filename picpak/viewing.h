// What SHOW, SLIDESHOW and TOBMP share: the display driver image, the page grid and its
// walk, and the drawing of one library tile.
#pragma once

#include "picpak/picpak.h"

constexpr const char* DriverResourceName = "RESOURCE.000";

// The page grid: six tiles, three columns and two rows, filled row by row.
constexpr int PageColumns = 3;
constexpr int PageRows = 2;
constexpr int PageColumnX[PageColumns] = {0, 213, 416};
constexpr int PageRowY[PageRows] = {0, 175};

// Reads the driver image of "RESOURCE.000" and hands it to the display layer; a file that
// cannot be opened is passed over in silence.
void LoadDriverImage(Pc& pc, PicpakState& s);

// The next slot after `slot` whose name is not empty; past 150 when there is none.
int NextNamedSlot(PicpakState& s, int slot);

// What a walk over the pages does besides drawing: after each tile drawn (its slot and
// top left corner) and after each page. Either may be null.
struct PageSteps {
  void (*afterTile)(Pc& pc, PicpakState& s, int slot, int x, int y);
  void (*afterPage)(Pc& pc, PicpakState& s);
};
// Every named slot in order, six to a page: each page cleared, its tiles drawn row by row.
// The walk ends after the page on which the slots ran out, so when the last page was
// full a blank page follows.
void WalkPages(Pc& pc, PicpakState& s, const PageSteps& steps);

struct LoadedEntry;
// Draws a tile read from `slot` with its top left corner at (x, y). A block whose header
// claims more bytes than the entry holds is not drawn (one line says so).
void DrawTile(Pc& pc, PicpakState& s, int slot, const LoadedEntry& entry, int x, int y);
// Reads the tile of `slot`, draws it with its top left corner at (x, y) and releases its
// buffers. A block whose header claims more bytes than the entry holds is not drawn.
void DrawSlotTile(Pc& pc, PicpakState& s, int slot, int x, int y);
