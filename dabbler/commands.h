// The editing loop and its commands: painting with the left button, the paint colour
// stepped by the right button or + and -, the marked line, shift down, mirror, sprite
// import, and the end with or without saving.
#pragma once

#include <cstdint>

#include "dabbler/dabbler.h"

// Keys of the editing loop, compared after upper-casing.
constexpr uint8_t KeyMarkFirst = '1';
constexpr uint8_t KeyMarkSecond = '2';
constexpr uint8_t KeyDrawLine = '3';
constexpr uint8_t KeyShiftDown = '!';
constexpr uint8_t KeyMirror = 'R';
constexpr uint8_t KeyImportSprite = 'L';
constexpr uint8_t KeyAbort = 'A';
constexpr uint8_t KeyQuitAndSave = 'Q';
constexpr uint8_t KeyNextColour = '+';
constexpr uint8_t KeyPreviousColour = '-';

// Runs passes of MouseStep and one key each until A or Q.
void EditingLoop(Pc& pc, Dabbler& d);

void MouseStep(Pc& pc, Dabbler& d);
void RunKey(Pc& pc, Dabbler& d, uint8_t key);  // one upper-cased key
void DrawMarkedLine(Pc& pc, Dabbler& d);
void ShiftDown(Pc& pc, Dabbler& d);
void MirrorPicture(Pc& pc, Dabbler& d);
void StepPaintColour(Pc& pc, Dabbler& d, int step);  // +1 or -1, wrapping within 0..15
