// The mouse module against the platform's test set-ups: presence, type names, the
// wrappers, and the twelve vectors put back at every end of the program.
#include "dabbler/mouse_unit.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

// What a test body saw; the bodies are plain functions, so they report through here.
struct Observed {
  MouseUnit unit;
  bool installedAgain = false;
  FarPtr before[SavedVectorCount] = {};
  FarPtr atExit[SavedVectorCount] = {};
  bool olderActionRan = false;
  uint16_t buttons = 0;
  uint16_t x = 0;
  uint16_t y = 0;
};
Observed* observed = nullptr;

ProgramRun RunMouseBody(ProgramBody body, PcOptions options, const std::vector<std::string>& script = {}) {
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  WriteFileText("mouse-script.txt", text);
  options.video = "headless";
  options.inputScript = "mouse-script.txt";
  return RunCaptured(body, {"dabbler"}, options);
}

int StartOnly(Pc& pc) {
  MouseUnitStart(pc, observed->unit);
  return 0;
}

TEST(MouseUnit, PresenceAndTypeNames) {
  struct Case {
    MouseSetup setup;
    uint16_t buttons;
    bool present;
    uint16_t buttonCount;
    const char* name;
  };
  const Case cases[] = {
      {MouseSetup::Driver, 2, true, 2, "Microsoft Mouse"},
      {MouseSetup::Driver, 3, true, 3, "Mouse Systems Mouse"},
      {MouseSetup::Driver, 1, true, 1, "Generic Mouse"},
      {MouseSetup::Driver, 0xFFFF, true, 0xFFFF, "Generic Mouse"},
      {MouseSetup::NoDriver, 2, false, 0, "No Mouse Attached"},
      {MouseSetup::IretVector, 2, false, 0, "No Mouse Attached"},    // the driver is not called
      {MouseSetup::ResetRefused, 3, false, 3, "No Mouse Attached"},  // BX is still taken
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Observed seen;
    observed = &seen;
    PcOptions options;
    options.mouse = c.setup;
    options.mouseButtons = c.buttons;
    ProgramRun run = RunMouseBody(StartOnly, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // the module prints nothing
    EXPECT_EQ(seen.unit.MousePresent, c.present) << c.name;
    EXPECT_EQ(seen.unit.ButtonCount, c.buttonCount) << c.name;
    EXPECT_STREQ(seen.unit.MouseTypeName, c.name);
  }
}

// The vectors as they were before the module started, read again by an exit action older
// than the module's own, after a body that changed them all and stopped on an error.
void RecordVectorsAtExit(Pc& pc, void*) {
  for (int i = 0; i < SavedVectorCount; ++i) observed->atExit[i] = GetIntVec(pc, SavedVectorNumbers[i]);
  observed->olderActionRan = true;
}

int ChangeVectorsThenStop(Pc& pc) {
  for (int i = 0; i < SavedVectorCount; ++i) observed->before[i] = GetIntVec(pc, SavedVectorNumbers[i]);
  SetExitAction(pc, ExitAction{RecordVectorsAtExit, nullptr});
  MouseUnitStart(pc, observed->unit);
  for (int i = 0; i < SavedVectorCount; ++i) {
    SetIntVec(pc, SavedVectorNumbers[i], FarPtr{uint16_t(0x1234 + i), uint16_t(0x0100 * i + 7)});
  }
  RunTimeError(pc, ErrShortRead, "X.DAT");
}

TEST(MouseUnit, VectorsArePutBackAfterARunTimeErrorStop) {
  ScratchDir dir;
  Observed seen;
  observed = &seen;
  ProgramRun run = RunMouseBody(ChangeVectorsThenStop, PcOptions{});
  EXPECT_EQ(run.exitCode, ErrShortRead);
  ASSERT_TRUE(seen.olderActionRan);  // the module hands on to the action it replaced
  for (int i = 0; i < SavedVectorCount; ++i) {
    EXPECT_EQ(seen.atExit[i].segment, seen.before[i].segment) << "vector " << int(SavedVectorNumbers[i]);
    EXPECT_EQ(seen.atExit[i].offset, seen.before[i].offset) << "vector " << int(SavedVectorNumbers[i]);
  }
}

int ReadStatusUntilButtons(Pc& pc) {
  MouseUnitStart(pc, observed->unit);
  observed->installedAgain = MouseInstalled(pc, observed->unit);
  MouseShow(pc, observed->unit);
  MouseHide(pc, observed->unit);
  do {
    observed->buttons = MouseStatus(pc, observed->unit, observed->x, observed->y);
  } while (observed->buttons != 7);
  return 0;
}

TEST(MouseUnit, StatusPassesTheButtonWordAndPositionThrough) {
  ScratchDir dir;
  Observed seen;
  observed = &seen;
  ProgramRun run =
      RunMouseBody(ReadStatusUntilButtons, PcOptions{}, {"mouse 123 45", "press left", "press right", "press middle"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(seen.installedAgain);
  EXPECT_EQ(seen.buttons, 7);  // the middle button's bit too
  EXPECT_EQ(seen.x, 123);
  EXPECT_EQ(seen.y, 45);
  EXPECT_EQ(seen.unit.MouseRegisters.cx, 123);
  EXPECT_EQ(seen.unit.MouseRegisters.dx, 45);
}

}  // namespace
