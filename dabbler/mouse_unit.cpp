// The mouse module: vectors kept across the run, the presence test and the driver wrappers.
#include "dabbler/mouse_unit.h"

#include <cstring>

namespace {

// Mouse type names by the button count of the driver's reset.
constexpr const char* NoMouseName = "No Mouse Attached";
constexpr const char* TwoButtonName = "Microsoft Mouse";
constexpr const char* ThreeButtonName = "Mouse Systems Mouse";
constexpr const char* OtherMouseName = "Generic Mouse";

void SetTypeName(MouseUnit& unit, const char* name) {
  std::strncpy(unit.MouseTypeName, name, MouseTypeNameMax);
  unit.MouseTypeName[MouseTypeNameMax] = 0;
}

// Loads the registers from the record, calls the driver and stores them all back.
void CallDriver(Pc& pc, MouseUnit& unit, uint16_t function) {
  unit.MouseRegisters.ax = function;
  Intr(pc, MouseInterrupt, unit.MouseRegisters);
}

// Runs at every end of the program: the vectors go back as they were found, in order,
// then the exit action that was in place before takes over.
void RestoreVectors(Pc& pc, void* context) {
  MouseUnit& unit = *static_cast<MouseUnit*>(context);
  for (int i = 0; i < SavedVectorCount; ++i) SetIntVec(pc, SavedVectorNumbers[i], unit.SavedVectors[i]);
}

}  // namespace

void MouseUnitStart(Pc& pc, MouseUnit& unit) {
  for (int i = 0; i < SavedVectorCount; ++i) unit.SavedVectors[i] = GetIntVec(pc, SavedVectorNumbers[i]);
  ChainExitAction(pc, ExitAction{RestoreVectors, &unit});
  unit.MousePresent = MouseInstalled(pc, unit);
  SetTypeName(unit, NoMouseName);
  if (!unit.MousePresent) return;
  switch (unit.ButtonCount) {
    case 2: SetTypeName(unit, TwoButtonName); break;
    case 3: SetTypeName(unit, ThreeButtonName); break;
    default: SetTypeName(unit, OtherMouseName); break;
  }
}

bool MouseInstalled(Pc& pc, MouseUnit& unit) {
  FarPtr vector = GetIntVec(pc, MouseInterrupt);
  // A zero vector, or one that points at a bare IRET, has no driver behind it.
  if (vector.segment == 0 && vector.offset == 0) return false;
  if (PeekByte(pc, vector) == IretOpcode) return false;
  CallDriver(pc, unit, MouseFunctionReset);
  unit.ButtonCount = unit.MouseRegisters.bx;
  return unit.MouseRegisters.ax == ResetDriverPresent;
}

void MouseShow(Pc& pc, MouseUnit& unit) { CallDriver(pc, unit, MouseFunctionShow); }

void MouseHide(Pc& pc, MouseUnit& unit) { CallDriver(pc, unit, MouseFunctionHide); }

uint16_t MouseStatus(Pc& pc, MouseUnit& unit, uint16_t& x, uint16_t& y) {
  CallDriver(pc, unit, MouseFunctionStatus);
  x = unit.MouseRegisters.cx;
  y = unit.MouseRegisters.dx;
  return unit.MouseRegisters.bx;
}
