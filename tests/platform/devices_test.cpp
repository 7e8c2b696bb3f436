// The mouse driver behind interrupt 33h, the vector table, and the keyboard and console
// while no window is open (keys and typed lines from standard input).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "tests/support/scratch.h"

namespace {

// The options must be filled in before StartDevices, which sets up the mouse from them.
std::unique_ptr<Pc> StartedPc(MouseSetup setup = MouseSetup::Driver, uint16_t buttons = 2) {
  auto pc = std::make_unique<Pc>();
  pc->options.video = "window";  // no window open: a status call has nothing to wait for
  pc->options.mouse = setup;
  pc->options.mouseButtons = buttons;
  StartDevices(*pc);
  return pc;
}

// The 0x1234 in BX, CX and DX marks registers nobody wrote. AX cannot serve for this: for function
// 0 it goes in as 0, which is also the answer of a driver that refuses the reset.
Registers Call(Pc& pc, uint16_t function) {
  Registers r{};
  r.ax = function;
  r.bx = r.cx = r.dx = 0x1234;
  Intr(pc, MouseInterrupt, r);
  return r;
}

TEST(MouseDriver, ResetAnswersPresenceAndButtonsAndCentresThePointer) {
  struct {
    MouseSetup setup;
    uint16_t buttons;
    uint16_t ax, bx;
  } cases[] = {
      {MouseSetup::Driver, 2, 0xFFFF, 2},     {MouseSetup::Driver, 3, 0xFFFF, 3}, {MouseSetup::ResetRefused, 3, 0, 3},
      {MouseSetup::NoDriver, 2, 0, 0x1234},    // nothing behind the vector: registers unchanged
      {MouseSetup::IretVector, 2, 0, 0x1234},  // an IRET returns at once
  };
  // AX is 0 both for a refused reset and for no driver at all, so BX tells them apart: a refusing
  // driver still writes its button count, 3, while an absent one leaves 0x1234.
  for (auto& c : cases) {
    auto pc = StartedPc(c.setup, c.buttons);
    const Registers r = Call(*pc, 0);
    EXPECT_EQ(r.ax, c.ax) << int(c.setup);
    EXPECT_EQ(r.bx, c.bx) << int(c.setup);
  }
  auto pc = StartedPc();
  Call(*pc, 0);
  const Registers status = Call(*pc, 3);
  EXPECT_EQ(status.bx, 0);
  EXPECT_EQ(status.cx, 320);
  EXPECT_EQ(status.dx, 175);
}

TEST(MouseDriver, VisibilityCountRules) {
  // A reset sets the count to -1, function 2 takes one off and function 1 adds one up to 0, so
  // each hide needs its own show: -1, -2, then two shows to reach 0.
  auto pc = StartedPc();
  Call(*pc, 0);
  EXPECT_EQ(pc->devices.mouse.visibility, -1);
  Call(*pc, 2);
  EXPECT_EQ(pc->devices.mouse.visibility, -2);
  Call(*pc, 1);
  Call(*pc, 1);
  EXPECT_EQ(pc->devices.mouse.visibility, 0);  // shown
  Call(*pc, 1);
  EXPECT_EQ(pc->devices.mouse.visibility, 0);  // a show at 0 keeps 0
  Call(*pc, 2);
  EXPECT_EQ(pc->devices.mouse.visibility, -1);
  Call(*pc, 0);
  Call(*pc, 1);
  EXPECT_EQ(pc->devices.mouse.visibility, 0);  // the reset started again at -1
}

TEST(MouseDriver, VectorsOfEachSetupAndTheDosVectorServices) {
  auto none = StartedPc(MouseSetup::NoDriver);
  EXPECT_EQ(GetIntVec(*none, 0x33).segment, 0);
  EXPECT_EQ(GetIntVec(*none, 0x33).offset, 0);
  auto iret = StartedPc(MouseSetup::IretVector);
  EXPECT_EQ(PeekByte(*iret, GetIntVec(*iret, 0x33)), IretOpcode);
  auto driver = StartedPc();
  const FarPtr v = GetIntVec(*driver, 0x33);
  EXPECT_TRUE(v.segment != 0 || v.offset != 0);
  // Programs commonly look for a zero vector or an IRET behind it before they call the mouse, so
  // the driver's entry must look like neither.
  EXPECT_NE(PeekByte(*driver, v), IretOpcode);
  // The vectors a program saves at its start are set, and nonzero.
  for (uint8_t n : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10, 0x16, 0x72, 0x73, 0x74, 0x77}) {
    EXPECT_NE(GetIntVec(*driver, n).segment, 0) << int(n);
  }
  // Moving vector 33h away from the driver cuts the driver off; putting it back restores it.
  SetIntVec(*driver, 0x33, FarPtr{0x1000, 0x0020});
  EXPECT_EQ(Call(*driver, 0).ax, 0);
  // DOS function 25h sets the vector numbered in AL from DS:DX, and 35h returns it in ES:BX. Both
  // must work on the same table as GetIntVec and SetIntVec.
  Registers set{};
  set.ax = 0x2533;
  set.ds = v.segment;
  set.dx = v.offset;
  Intr(*driver, 0x21, set);
  Registers get{};
  get.ax = 0x3533;
  Intr(*driver, 0x21, get);
  EXPECT_EQ(get.es, v.segment);
  EXPECT_EQ(get.bx, v.offset);
  EXPECT_EQ(Call(*driver, 0).ax, 0xFFFF);
}

TEST(MouseDriver, EnvironmentSetsUpTheMouseOfWholeProgramRuns) {
  const struct {
    const char* setting;
    uint16_t ax, bx;
  } cases[] = {{"refused:3", 0, 3}, {"driver:1", 0xFFFF, 1}, {"none", 0, 0x1234}, {"iret", 0, 0x1234}};
  for (auto& c : cases) {
    setenv("KRO_MOUSE", c.setting, 1);
    // StartedPc asks for a driver with two buttons, so the differing answers show that KRO_MOUSE
    // wins over the options.
    auto pc = StartedPc();
    const Registers r = Call(*pc, 0);
    EXPECT_EQ(r.ax, c.ax) << c.setting;
    EXPECT_EQ(r.bx, c.bx) << c.setting;
  }
  unsetenv("KRO_MOUSE");
}

// ------------------------------------------------------------------ drags and clicks

struct Report {
  int x, y;
  uint16_t buttons;
};

Report Status(Pc& pc) {
  const Registers r = Call(pc, 3);
  return Report{r.cx, r.dx, r.bx};
}

// Status calls until the report stands still; the last one is given once.
std::vector<Report> ReportsUntilStill(Pc& pc) {
  // Each status call moves the report on by one, so asking is what drains the waiting events. Two
  // equal reports in a row count as the end.
  std::vector<Report> reports{Status(pc)};
  for (;;) {
    const Report next = Status(pc);
    const Report& last = reports.back();
    if (next.x == last.x && next.y == last.y && next.buttons == last.buttons) return reports;
    reports.push_back(next);
  }
}

// How far (x, y) lies off the straight line through (x1, y1) and (x2, y2).
double OffTheWay(int x, int y, int x1, int y1, int x2, int y2) {
  // The cross product over the line's length is the distance at right angles. For (15, 13) and the
  // line from (10, 10) to (20, 14) it is (10 * 3 - 4 * 5) / 10.77, about 0.93. The two ends must
  // differ, or this divides by zero.
  const double cross = double(x2 - x1) * (y - y1) - double(y2 - y1) * (x - x1);
  return std::abs(cross) / std::hypot(double(x2 - x1), double(y2 - y1));
}

TEST(MouseDriver, ADragIsReportedPixelByPixelAcrossOrDownThenTheRelease) {
  const struct {
    int x1, y1, x2, y2;
  } drags[] = {{10, 10, 20, 14}, {300, 200, 5, 340}, {50, 50, 50, 40}, {0, 0, 639, 349}};
  for (auto& d : drags) {
    auto pc = StartedPc();
    Call(*pc, 0);
    MouseMovedTo(*pc, d.x1, d.y1);
    MouseButtonChanged(*pc, MouseLeftBit, true);
    MouseMovedTo(*pc, d.x2, d.y2);
    MouseButtonChanged(*pc, MouseLeftBit, false);
    MouseMovedTo(*pc, 600, 20);  // after the release: straight there
    const std::vector<Report> reports = ReportsUntilStill(*pc);
    // Across and down are separate steps, so (10, 10) to (20, 14) takes 10 + 4 = 14. The press,
    // the release and the jump to (600, 20) add three reports, 17 in all.
    const size_t steps = size_t(std::abs(d.x2 - d.x1) + std::abs(d.y2 - d.y1));
    ASSERT_EQ(reports.size(), steps + 3) << d.x2 << "," << d.y2;
    EXPECT_EQ(reports[0].x, d.x1);
    EXPECT_EQ(reports[0].y, d.y1);
    for (size_t i = 0; i <= steps; ++i) {
      EXPECT_EQ(reports[i].buttons, MouseLeftBit) << i;
      EXPECT_LE(OffTheWay(reports[i].x, reports[i].y, d.x1, d.y1, d.x2, d.y2), 1.0) << i;
      if (i > 0) {
        EXPECT_EQ(std::abs(reports[i].x - reports[i - 1].x) + std::abs(reports[i].y - reports[i - 1].y), 1) << i;
      }
    }
    EXPECT_EQ(reports[steps].x, d.x2);
    EXPECT_EQ(reports[steps].y, d.y2);
    EXPECT_EQ(reports[steps + 1].buttons, 0);  // let go where the drag ended
    EXPECT_EQ(reports[steps + 1].x, d.x2);
    EXPECT_EQ(reports[steps + 2].x, 600);
    EXPECT_EQ(reports[steps + 2].y, 20);
    EXPECT_FALSE(MouseHasMoreToReport(*pc));
  }
}

TEST(MouseDriver, ClicksBetweenTwoPollsAreEachReportedOnceAndMovesWithoutAButtonJump) {
  auto pc = StartedPc();
  Call(*pc, 0);
  MouseMovedTo(*pc, 700, -5);  // clamped to the screen
  // With no button held, a move replaces the one before it, so the clamped position is never
  // reported.
  MouseMovedTo(*pc, 100, 100);
  MouseButtonChanged(*pc, MouseRightBit, true);
  MouseButtonChanged(*pc, MouseRightBit, false);
  MouseMovedTo(*pc, 200, 100);
  MouseButtonChanged(*pc, MouseLeftBit, true);
  MouseButtonChanged(*pc, MouseLeftBit, false);
  EXPECT_TRUE(MouseHasMoreToReport(*pc));
  std::string got;
  for (const Report& r : ReportsUntilStill(*pc)) {
    got += std::to_string(r.x) + "," + std::to_string(r.y) + ":" + std::to_string(r.buttons) + " ";
  }
  // Right is 2 and left is 1. A click keeps both its press and its release although no poll came
  // between them, and the way from 100 to 200 is one jump because no button was down.
  EXPECT_EQ(got, "100,100:2 100,100:0 200,100:1 200,100:0 ");
  MouseMovedTo(*pc, 5, 6);
  MouseMovedTo(*pc, 639, 349);
  const Report r = Status(*pc);
  EXPECT_EQ(r.x, 639);
  EXPECT_EQ(r.y, 349);
}

TEST(MouseDriver, AFullTableOfStopsCutsTheWayShortButKeepsTheRelease) {
  auto pc = StartedPc();
  Call(*pc, 0);
  // The zigzag ends on an even i, so its last stop is (8 * MouseStopCount, 100), where the release
  // must be reported even though stops were dropped. That x has to stay within 639, or clamping
  // would change it.
  MouseMovedTo(*pc, 0, 100);
  MouseButtonChanged(*pc, MouseLeftBit, true);
  // A zigzag of far more stops than the table holds.
  for (int i = 1; i <= 4 * MouseStopCount; ++i) MouseMovedTo(*pc, 2 * i, 100 + (i % 2) * 10);
  MouseButtonChanged(*pc, MouseLeftBit, false);
  const std::vector<Report> reports = ReportsUntilStill(*pc);
  // The last report is left out because the release happens in place: its buttons are 0 and it
  // moves no pixel.
  for (size_t i = 1; i < reports.size() - 1; ++i) {
    EXPECT_EQ(reports[i].buttons, MouseLeftBit) << i;
    EXPECT_EQ(std::abs(reports[i].x - reports[i - 1].x) + std::abs(reports[i].y - reports[i - 1].y), 1) << i;
  }
  EXPECT_EQ(reports.back().x, 8 * MouseStopCount);
  EXPECT_EQ(reports.back().y, 100);
  EXPECT_EQ(reports.back().buttons, 0);
}

// ------------------------------------------------------------------ standard input

std::string g_log;

// The first loop takes what is there without waiting. The second has no exit of its own:
// ReadKeyCode ends the run when the input does, so nothing is logged after the bar.
int ReadKeysFromStdin(Pc& pc) {
  while (KeyAvailable(pc)) g_log += std::to_string(ReadKeyCode(pc)) + " ";
  g_log += "| ";
  for (;;) g_log += std::to_string(ReadKeyCode(pc)) + " ";
}

TEST(StdinKeyboard, BytesAreKeysLineEndsAreEnterAndTheEndStopsAWait) {
  g_log.clear();
  PcOptions options;
  options.video = "window";  // no window open: keys come from standard input
  // CR LF gives one 13 and a lone LF another, while 7F arrives as backspace, 8. The end of input
  // makes KeyAvailable false, and only the wait after it stops the run.
  ProgramRun run = RunCaptured(ReadKeysFromStdin, {"prog"}, options, "a\r\nb\n\x7f");
  EXPECT_EQ(g_log, "97 13 98 13 8 | ");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Standard input ended while the program waits for a key\n");
}

int ReadLines(Pc& pc) {
  ConsoleWrite(pc, "? ");
  g_log += "[" + ConsoleReadLine(pc) + "]";
  g_log += "[" + ConsoleReadLine(pc) + "]";
  g_log += "[" + ConsoleReadLine(pc) + "]";
  return 0;
}

TEST(StdinConsole, LinesWithBackspaceEchoedAndCutAt255) {
  g_log.clear();
  PcOptions options;
  options.video = "window";
  const std::string longLine(300, 'x');
  // The backspace takes back the c, leaving pix.gif. The 45 characters past 255 are dropped and do
  // not spill into the next line, and the last line counts without a line end.
  ProgramRun run = RunCaptured(ReadLines, {"prog"}, options, "pic\bx.gif\n" + longLine + "\nlast");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(g_log, "[pix.gif][" + std::string(255, 'x') + "][last]");
  // Prompt and echo go to the error stream, so the program's own output stays empty. The echo
  // shows each line as finally edited.
  EXPECT_EQ(run.err, "? pix.gif\n" + std::string(255, 'x') + "\nlast\n");
  EXPECT_EQ(run.out, "");
}

int CloseKeyProgram(Pc& pc) {
  SetWindowCloseKey(pc, 'Q');
  pc.devices.windowClosed = true;  // as the window backend marks it when the user closes it
  g_log += KeyAvailable(pc) ? "avail " : "none ";
  g_log += std::to_string(ReadKeyCode(pc)) + " " + std::to_string(ReadKeyCode(pc)) + " ";
  Registers r{};
  r.ax = 3;
  // A button is marked as held so that the 0 in the status report can come only from the closed
  // window.
  pc.devices.mouse.held = 1;
  Intr(pc, MouseInterrupt, r);
  g_log += "buttons" + std::to_string(r.bx) + " ";
  g_log += "[" + ConsoleReadLine(pc) + "]";
  return 0;
}

TEST(ClosedWindow, KeysGiveTheCloseKeyMouseStandsStillLinesComeBackEmpty) {
  g_log.clear();
  PcOptions options;
  options.video = "window";
  // A line is waiting on standard input, yet the closed window must give an empty one. The close
  // key 'Q' is 81 and comes again at each read, so no wait for a key can hang.
  ProgramRun run = RunCaptured(CloseKeyProgram, {"prog"}, options, "abc\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(g_log, "avail 81 81 buttons0 []");
}

}  // namespace
