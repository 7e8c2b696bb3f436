// Program start and end: command-line words, stops from any depth, exit actions, heap.
#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

// Global because exit actions and the state's destructor run after the program function has
// returned. Each test that reads it clears it before the run.
std::string g_trace;  // what the exit actions of one run did, in order

// Writes the word count and then each word in brackets, so a lost, added or wrongly cut word shows
// in the text. Words count from 1.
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
  // The tab splits "a\tb" into two words, the empty argument adds none and the blanks around c
  // fall away: four arguments after the program's name happen to give four words.
  ProgramRun run = RunCaptured(EchoWords, {"prog", "add", "a\tb", "", " c "});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "4[add][a][b][c]");
}

TEST(CommandLine, AWordKeepsAtMost255Bytes) {
  const std::string word(300, 'w');
  ProgramRun run = RunCaptured(EchoWords, {"prog", word, "next"});
  // The 45 bytes past the limit are dropped and do not become a word of their own, so the count is
  // 2.
  EXPECT_EQ(run.out, "2[" + std::string(255, 'w') + "][next]");
}

// The record behind one hand-linked action. Its address is the action's context, so it must
// outlive the program function; the instances are globals for that reason.
struct Chain {
  ExitAction older;
  const char* mark;
  bool handOn;
};

// Handing on means setting the older action again from inside the running one. Without that
// nothing older is left to run.
void Trace(Pc& pc, void* context) {
  Chain* chain = static_cast<Chain*>(context);
  g_trace += chain->mark;
  if (chain->handOn) SetExitAction(pc, chain->older);
}

void Install(Pc& pc, Chain& chain) {
  // The older action must be read before the new one is set; the other way round the record would
  // point to itself.
  chain.older = GetExitAction(pc);
  SetExitAction(pc, {Trace, &chain});
}

Chain g_first{{}, "first;", true};
Chain g_second{{}, "second;", true};
// Program functions take only the Pc, so the tests choose through this flag whether the run ends
// in an error.
bool g_stop = false;

int InstallTwo(Pc& pc) {
  Install(pc, g_first);
  Install(pc, g_second);
  if (g_stop) {
    DosFile missing;
    DosOpen(pc, "NOSUCH.DAT", FileAccess::Read, missing);  // stops with run-time error 2
  }
  return 0;
}

TEST(ExitActions, RunNewestFirstAtANormalEndAndAfterARunTimeErrorStop) {
  ScratchDir dir;
  for (bool stop : {false, true}) {
    g_trace.clear();
    g_stop = stop;
    ProgramRun run = RunCaptured(InstallTwo, {"prog"});
    // A run-time error's number becomes the exit code.
    EXPECT_EQ(run.exitCode, stop ? 2 : 0);
    EXPECT_EQ(g_trace, "second;first;") << stop;
    EXPECT_EQ(run.err, stop ? "Runtime error 2: file not found (NOSUCH.DAT)\n" : "");
  }
}

Chain g_older{{}, "older;", true};
Chain g_quiet{{}, "quiet;", false};

int InstallQuietOverOlder(Pc& pc) {
  Install(pc, g_older);
  Install(pc, g_quiet);
  return 0;
}

TEST(ExitActions, AnActionThatDoesNotHandOnEndsTheChain) {
  g_trace.clear();
  RunCaptured(InstallQuietOverOlder, {"prog"});
  EXPECT_EQ(g_trace, "quiet;");
}

// Hands on first, then stops with a run-time error of its own.
Chain g_failing{{}, "failing;", true};
void TraceThenStop(Pc& pc, void* context) {
  // Must come before the erase, which stops the program and does not return: the older action
  // would otherwise never be set again.
  Trace(pc, context);
  DosErase(pc, "NOTHING.DAT");
}

int InstallFailingOverOlder(Pc& pc) {
  Install(pc, g_older);
  // Linked by hand, because Install would set Trace and not TraceThenStop.
  g_failing.older = GetExitAction(pc);
  SetExitAction(pc, {TraceThenStop, &g_failing});
  return 0;
}

TEST(ExitActions, AStopInsideAnActionStillLetsTheOlderOnesRun) {
  ScratchDir dir;
  g_trace.clear();
  ProgramRun run = RunCaptured(InstallFailingOverOlder, {"prog"});
  EXPECT_EQ(g_trace, "failing;older;");
  EXPECT_EQ(run.err, "Runtime error 2: file not found (NOTHING.DAT)\n");
}

// ChainExitAction keeps the older action itself: the chained ones keep no record of it.
void Mark(Pc&, void* context) { g_trace += static_cast<const char*>(context); }
// Unlike TraceThenStop it hands nothing on, so the older action can run after the stop only if
// ChainExitAction sees to it.
void MarkThenStop(Pc& pc, void* context) {
  Mark(pc, context);
  DosErase(pc, "NOTHING.DAT");
}

int ChainTwoOverOlder(Pc& pc) {
  Install(pc, g_older);
  ChainExitAction(pc, {MarkThenStop, const_cast<char*>("stops;")});
  ChainExitAction(pc, {Mark, const_cast<char*>("newest;")});
  if (g_stop) DosErase(pc, "NOSUCH.DAT");
  return 0;
}

TEST(ExitActions, ChainedActionsRunNewestFirstAndHandOnEvenWhenOneStops) {
  ScratchDir dir;
  for (bool stop : {false, true}) {
    g_trace.clear();
    g_stop = stop;
    ProgramRun run = RunCaptured(ChainTwoOverOlder, {"prog"});
    EXPECT_EQ(g_trace, "newest;stops;older;") << stop;
    // 2 even when the program itself returns 0, because the erase inside the exit action fails in
    // both runs.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, stop ? "Runtime error 2: file not found (NOSUCH.DAT)\n"
                              "Runtime error 2: file not found (NOTHING.DAT)\n"
                            : "Runtime error 2: file not found (NOTHING.DAT)\n");
  }
}

// A program's state: made zeroed, kept through every exit action, released after the last.
struct TracedState {
  int value;
  // Large enough that taking the state from the heap would lower MaxAvail.
  uint8_t bytes[3000];
  ~TracedState() { g_trace += "released " + std::to_string(value) + ";"; }
};

void UseState(Pc&, void* context) {
  TracedState& state = *static_cast<TracedState*>(context);
  g_trace += "used " + std::to_string(state.value) + ";";
  // The destructor then reports 8, which proves that it ran after this action and on the same
  // object.
  state.value = 8;
}

int MakeStateAndChain(Pc& pc) {
  Install(pc, g_older);  // older than the state: runs with it still there
  // Measured before the state is made, to be compared with the value after.
  const uint32_t before = MaxAvail(pc);
  TracedState& state = MakeProgramState<TracedState>(pc);
  bool zeroed = state.value == 0;
  for (uint8_t b : state.bytes) zeroed = zeroed && b == 0;
  g_trace += zeroed ? "zeroed;" : "not zeroed;";
  g_trace += MaxAvail(pc) == before ? "heap untouched;" : "heap used;";
  state.value = 7;
  ChainExitAction(pc, {UseState, &state});
  if (g_stop) DosErase(pc, "NOSUCH.DAT");
  return 0;
}

TEST(ProgramState, IsMadeZeroedOutsideTheHeapAndOutlivesEveryExitAction) {
  ScratchDir dir;
  for (bool stop : {false, true}) {
    g_trace.clear();
    g_stop = stop;
    ProgramRun run = RunCaptured(MakeStateAndChain, {"prog"});
    EXPECT_EQ(run.exitCode, stop ? 2 : 0);
    // The program sets 7, UseState reads it and leaves 8, the older action runs, and only then is
    // the state released.
    EXPECT_EQ(g_trace, "zeroed;heap untouched;used 7;older;released 8;") << stop;
  }
}

int TakeTooMuch(Pc& pc) {
  uint8_t* a = GetMem(pc, 1000);
  EXPECT_EQ(MaxAvail(pc), 1000u);
  FreeMem(pc, a, 1000);
  EXPECT_EQ(MaxAvail(pc), 2000u);
  // One byte more than the 2000 that are free again, so this call ends the run with exit code 203
  // and the return is not reached.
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
