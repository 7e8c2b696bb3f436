// DABBLER's own mouse module: records the interrupt vectors that a mouse driver and the
// programs around it may change and puts them back at every end of the program, tests
// whether a driver is present, names the mouse type, and wraps driver functions 0 to 3.
#pragma once

#include <cstdint>

#include "common/services.h"

// The interrupt vectors recorded at start and set back at the end, in this order:
// keyboard, cascade, serial ports, parallel port, video, keyboard services and the
// hardware interrupts of the second interrupt controller that mice and drivers take.
constexpr int SavedVectorCount = 12;
constexpr uint8_t SavedVectorNumbers[SavedVectorCount] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F,
                                                          0x10, 0x16, 0x72, 0x73, 0x74, 0x77};

constexpr int MouseTypeNameMax = 19;  // "Mouse Systems Mouse" fits whole

struct MouseUnit {
  bool MousePresent = false;
  uint16_t ButtonCount = 0;
  char MouseTypeName[MouseTypeNameMax + 1] = {};
  Registers MouseRegisters = {};
  FarPtr SavedVectors[SavedVectorCount] = {};
};

// Start-up action: records the vectors, installs the exit action that puts them back,
// tests for a driver and names the mouse. `unit` must live until the exit actions have run.
void MouseUnitStart(Pc& pc, MouseUnit& unit);

bool MouseInstalled(Pc& pc, MouseUnit& unit);
void MouseShow(Pc& pc, MouseUnit& unit);
void MouseHide(Pc& pc, MouseUnit& unit);
uint16_t MouseStatus(Pc& pc, MouseUnit& unit, uint16_t& x, uint16_t& y);  // the button word
