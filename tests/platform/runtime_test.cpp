// Program start and end: command-line words, stops from any depth, exit actions, heap.
#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

std::string g_trace;  // what the exit actions of one run did, in order

int EchoWords(Pc& pc) {
  std::string text = std::to_string(ParamCount(pc));
  for (int i = 1; i <= ParamCount(pc); ++i) text += "[" + ParamStr(pc, i) + "]";
  DosFile out;
  DosCreate(pc, "", out);
  DosWriteText(pc, out, text);
  DosClose(pc, out);
  return 0;
}

TEST(CommandLine, WordsAreSplitAtEveryByteUpToBlank) {
  ProgramRun run = RunCaptured(EchoWords, {"prog", "add", "a\tb", "", " c "});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "4[add][a][b][c]");
}

struct Chain {
  ExitAction older;
  const char* mark;
};

void TraceAndHandOn(Pc& pc, void* context) {
  Chain* chain = static_cast<Chain*>(context);
  g_trace += chain->mark;
  SetExitAction(pc, chain->older);
}

Chain g_first{{}, "first;"};
Chain g_second{{}, "second;"};

int InstallTwoThenStop(Pc& pc) {
  g_first.older = GetExitAction(pc);
  SetExitAction(pc, {TraceAndHandOn, &g_first});
  g_second.older = GetExitAction(pc);
  SetExitAction(pc, {TraceAndHandOn, &g_second});
  DosFile missing;
  DosOpen(pc, "NOSUCH.DAT", FileAccess::Read, missing);  // stops with run-time error 2
  return 0;
}

TEST(ExitActions, RunNewestFirstAfterARunTimeErrorStop) {
  ScratchDir dir;
  g_trace.clear();
  ProgramRun run = RunCaptured(InstallTwoThenStop, {"prog"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(g_trace, "second;first;");
  EXPECT_EQ(run.err, "Runtime error 2: file not found (NOSUCH.DAT)\n");
}

int TakeTooMuch(Pc& pc) {
  uint8_t* a = GetMem(pc, 1000);
  EXPECT_EQ(MaxAvail(pc), 1000u);
  FreeMem(pc, a, 1000);
  EXPECT_EQ(MaxAvail(pc), 2000u);
  GetMem(pc, 2001);
  return 0;
}

TEST(Heap, ReservingMoreThanIsFreeIsTheHeapOverflowStop) {
  PcOptions options;
  options.heapBytes = 2000;
  ProgramRun run = RunCaptured(TakeTooMuch, {"prog"}, options);
  EXPECT_EQ(run.exitCode, 203);
}

}  // namespace
