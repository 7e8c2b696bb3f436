// One call of the mouse driver behind interrupt 33h as the programs make it: the function
// in AX; the position comes back in CX and DX, the buttons in BX.
#pragma once

#include <cstdint>

#include "common/services.h"

inline uint16_t CallMouse(Pc& pc, uint16_t function, int* x = nullptr, int* y = nullptr) {
  Registers r{};
  r.ax = function;
  Intr(pc, MouseInterrupt, r);
  if (x != nullptr) *x = r.cx;
  if (y != nullptr) *y = r.dx;
  return r.bx;
}
