// The headless backend: the input script's format and its deterministic timing, run with
// small programs of the tests' own that poll and wait the way the real programs do.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "tests/support/mouse.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

namespace {

std::string g_log;  // what a test program received, in order

ProgramRun RunScript(ProgramBody body, const std::string& script) {
  WriteFileText("input.txt", script);
  PcOptions options;
  options.video = "headless";
  options.inputScript = "input.txt";
  g_log.clear();
  return RunCaptured(body, {"prog"}, options);
}

// Polls like the capture loop: a frame drawn, then mouse and keyboard polled until the
// pointer moves or a key waits, the frame removed, one key handled per pass.
int CaptureLikeLoop(Pc& pc) {
  EnterGraphics(pc, "");
  CallMouse(pc, 0);
  CallMouse(pc, 2);
  int px = 0, py = 0;
  for (;;) {
    PlotPixel(pc, 0, 0, 9);
    int x, y;
    do CallMouse(pc, 3, &x, &y);
    while (x == px && y == py && !KeyAvailable(pc));
    PlotPixel(pc, 0, 0, 0);
    CallMouse(pc, 3, &px, &py);
    if (x != 0 || y != 0) g_log += "M" + std::to_string(px) + "," + std::to_string(py) + " ";
    if (KeyAvailable(pc)) {
      const uint8_t key = ReadKeyCode(pc);
      g_log += "K" + std::to_string(key) + " ";
      if (key == KeyEsc) return 0;
    }
  }
}

TEST(HeadlessScript, PollingLoopTakesEveryCommandInOrder) {
  ScratchDir dir;
  ProgramRun run = RunScript(CaptureLikeLoop,
                             "# a comment, then a blank line\n\n"
                             "mouse 100 50\r\nkey 6\nkey f1\nmouse 700 -3\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The reset puts the pointer at the centre. After a move the loop finishes a whole pass
  // with the frame drawn again before the next line comes, as a person sees it settle.
  EXPECT_EQ(g_log, "M320,175 M100,50 M100,50 K54 M100,50 K0 M100,50 K59 M639,0 M639,0 K27 ");
  EXPECT_EQ(run.err, "");
}

TEST(HeadlessScript, UsedUpWhileWaitingEndsWithExitCodeThree) {
  ScratchDir dir;
  ProgramRun run = RunScript(CaptureLikeLoop, "key 6\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(g_log, "M320,175 M320,175 K54 ");
  EXPECT_EQ(run.err, "Input script input.txt used up while the program waits for input\n");
}

// Draws between its polls, like the decoder: keys must wait for the later ReadKeyCode.
int DrawingPollLoop(Pc& pc) {
  EnterGraphics(pc, "");
  for (int i = 0; i < 1000; ++i) {
    PlotPixel(pc, i % 640, i / 640, 3);
    if (KeyAvailable(pc)) g_log += "early ";
  }
  g_log += "K" + std::to_string(ReadKeyCode(pc));
  return 0;
}

TEST(HeadlessScript, KeysNeverReachALoopThatDrawsBetweenItsPolls) {
  ScratchDir dir;
  ProgramRun run = RunScript(DrawingPollLoop, "key x\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(g_log, "K120");
}

// Draws something new between its polls for ever: busy, it never waits for a line.
int EndlessDrawer(Pc& pc) {
  EnterGraphics(pc, "");
  for (uint32_t i = 0;; ++i) {
    PlotPixel(pc, int(i % ScreenWidth), int(i / ScreenWidth % ScreenHeight), uint8_t(i % 15 + 1));
    if (KeyAvailable(pc)) g_log += "K" + std::to_string(ReadKeyCode(pc)) + " ";
  }
}

TEST(HeadlessScript, ABusyProgramGetsOnlyNowLinesAndEndsWithTheLineItNeverTakes) {
  const struct {
    const char* script;
    const char* log;
    const char* err;
  } cases[] = {
      {"key b\n", "", "Input script input.txt, line 1: the program keeps asking for input and never waits for it\n"},
      {"# Esc while busy\nnow key a\nkey b\n", "K97 ",
       "Input script input.txt, line 3: the program keeps asking for input and never waits for it\n"},
      {"now key a\nnow type bc\n", "K97 K98 K99 ",
       "Input script input.txt used up while the program keeps asking for input\n"},
  };
  for (auto& c : cases) {
    ScratchDir dir;
    ProgramRun run = RunScript(EndlessDrawer, c.script);
    EXPECT_EQ(run.exitCode, 3) << c.script;
    EXPECT_EQ(g_log, c.log) << c.script;
    EXPECT_EQ(run.err, c.err) << c.script;
  }
}

TEST(HeadlessScript, NowShotSeesTheScreenAtTheNextRequestEvenWhileBusy) {
  ScratchDir dir;
  ProgramRun run = RunScript(DrawingPollLoop, "now shot s.png\nkey x\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(g_log, "K120");
  ScreenColoursGrid expected(size_t(ShotWidth) * ShotHeight, 0), got;
  expected[0] = 3;  // the first pixel, drawn before the first poll
  ASSERT_TRUE(LoadShot("s.png", got));
  EXPECT_TRUE(SameScreen(expected, got));
}

// Polls only the keyboard, drawing between its polls what g_rounds says for each round:
// 'n' a pixel of its own (busy), 's' the same pixel every time, 'x' the same one-pixel
// block in Xor mode (the same step, changing the screen every time), 'u' a pixel of its
// own in the colour it has (a new step that changes nothing, as a decoder's string that
// matches the picture there), '-' nothing. Logs the round at which each key came.
std::string g_rounds;

// Reads the key that waits and logs it with its round; true for q, the end.
bool TakeRoundKey(Pc& pc, size_t round) {
  const uint8_t key = ReadKeyCode(pc);
  g_log += std::to_string(round) + ":" + std::string(1, char(key)) + " ";
  return key == 'q';
}
const uint8_t XorDot[] = {0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0};  // 1 x 1, colour 8

int RoundsPoller(Pc& pc) {
  EnterGraphics(pc, "");
  for (size_t round = 0;; ++round) {
    const char step = round < g_rounds.size() ? g_rounds[round] : g_rounds.back();
    if (step == 'n') PlotPixel(pc, int(round % ScreenWidth), int(round / ScreenWidth % ScreenHeight), 5);
    if (step == 's') PlotPixel(pc, 7, 7, 2);
    if (step == 'x') DrawBlock(pc, 9, 9, XorDot, Xor);
    if (step == 'u') PlotPixel(pc, int(round % ScreenWidth), 100, 0);
    if (KeyAvailable(pc) && TakeRoundKey(pc, round)) return 0;
  }
}

// A line comes once a round repeats the one before: it changed no pixel and drew nothing,
// or drew what the round before drew. A busy stretch in between starts the comparison
// afresh; a round that changes a pixel is busy, however like the one before it is.
TEST(HeadlessScript, AKeyPollingLoopGetsItsLineOnceARoundRepeatsTheOneBefore) {
  const struct {
    const char* rounds;
    const char* script;
    const char* log;
  } cases[] = {
      {"nnnn-", "key q\n", "4:q "},
      {"nnnns", "key q\n", "5:q "},  // round 4 still differs from the busy round 3
      {"s", "key q\n", "2:q "},      // the first round has none before it to repeat
      {"xxxx-", "key q\n", "4:q "},  // each xor changes the screen: busy until it stops
      // Drawing something new is busy too, changed or not.
      {"nnuuu-", "key q\n", "5:q "},
      {"uuuuu-", "key q\n", "5:q "},
      {"nnuuss", "key q\n", "5:q "},
      {"nunus", "key q\n", "5:q "},
      // After a key is taken the rounds start afresh: two more before the next line.
      {"nnsnns", "key a\nkey q\n", "6:a 9:q "},
      {"nnnnnnnnnnn", "now key a\nkey q\n", "0:a "},
      {"nnnnns", "now key a\nkey q\n", "0:a 6:q "},
  };
  for (auto& c : cases) {
    ScratchDir dir;
    g_rounds = c.rounds;
    ProgramRun run = RunScript(RoundsPoller, c.script);
    EXPECT_EQ(g_log, c.log) << c.rounds << " / " << c.script;
    if (std::string(c.log).find(":q") != std::string::npos) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
    }
  }
}

// A decoder's loop: for each round one piece, then a key poll, either as one step
// (PlotRowWordThenKeyAvailable, or PlotRowThenKeyAvailable for longer strings) or as
// two (PlotPixelWord or PlotPixels, then KeyAvailable). g_rounds says what each round
// draws: 'n' three pixels of colour 5 at a place of their own (a change), 'u' colour 0 at
// a place of its own (nothing changes, as a string that matches the picture there), 's'
// the same piece at the same place every time, 'e' a piece in the last seven columns
// (the full way), 'o' a piece below the screen (clipped), 'l' 20 pixels of their own,
// 'L' 20 copied from the screen, 'R' those 20 always at one place where they change
// nothing, 'E' 20 over the row's end (clipped), '-' nothing.
bool g_fused = false;

int PiecePoller(Pc& pc) {
  EnterGraphics(pc, "");
  PieceRow row;
  for (size_t round = 0;; ++round) {
    const char step = round < g_rounds.size() ? g_rounds[round] : g_rounds.back();
    int x = int(round * 8 % 624), y = 10 + int(round / 78 % 300);
    uint64_t colours = 0x0505050505050505ull;
    if (step == 'u') colours = 0;
    if (step == 's') x = 7, y = 7;
    if (step == 'e') x = 636;
    if (step == 'o') y = ScreenHeight + int(round % 3);
    bool key = false;
    // Longer strings: 20 pixels of their own, or copied from the screen's first row.
    uint8_t longColours[20];
    for (int i = 0; i < 20; ++i) longColours[i] = uint8_t((round + size_t(i)) % 16);
    const uint8_t* from = step == 'L' || step == 'R' ? ScreenRows(pc) + 3 : longColours;
    if (step == 'E') x = ScreenWidth - 10;
    if (step == 'R') x = 100, y = 340;
    if (step == 'l' || step == 'L' || step == 'E' || step == 'R') {
      if (g_fused) {
        if (row.y != y || row.trace == 0) row = RowForPieces(pc, y);
        key = PlotRowThenKeyAvailable(pc, row, x, from, 20);
      } else {
        PlotPixels(pc, x, y, from, 20);
        key = KeyAvailable(pc);
      }
    } else if (step == '-') {
      key = KeyAvailable(pc);
    } else if (g_fused) {
      if (row.y != y || row.trace == 0) row = RowForPieces(pc, y);  // a row is kept while it lasts
      key = PlotRowWordThenKeyAvailable(pc, row, x, colours, 3);
    } else {
      PlotPixelWord(pc, x, y, colours, 3);
      key = KeyAvailable(pc);
    }
    if (key && TakeRoundKey(pc, round)) return 0;
  }
}

// The one step is the two steps: the same keys at the same rounds, the same screen.
TEST(HeadlessScript, ADecodersPieceAndPollAreOneStepAsTheyAreTwo) {
  const struct {
    const char* rounds;
    const char* script;
  } cases[] = {
      {"nnnn-", ""},
      {"nnuuu-", ""},
      {"uuuu-", ""},
      {"nnss", ""},
      {"nunus", ""},
      {"nenen-", "key a\n"},
      {"snsnss", "key a\n"},
      {"nnnnnnn", "now key a\n"},
      {"nnnnnnn-", "now key a\n"},
      {"nnunns", "now key a\nshot s.png\n"},
      {"nonoo-", "key a\n"},
      {"lLlLE-", "key a\n"},
      {"nlnLnLL", "now key a\n"},
      {"lnlsL--", "key a\n"},
      {"nnRRR", ""},
      {"lRlRR", "key a\n"},
  };
  for (auto& c : cases) {
    std::string logs[2];
    ScreenColoursGrid screens[2];
    for (const bool fused : {false, true}) {
      ScratchDir dir;
      g_rounds = c.rounds;
      g_fused = fused;
      ProgramRun run = RunScript(PiecePoller, std::string(c.script) + "shot end.png\nkey q\n");
      logs[fused] = g_log + "exit " + std::to_string(run.exitCode) + " " + run.err;
      // A loop that never waits never gets to the shot: the script ends it.
      if (run.exitCode == 0) {
        EXPECT_TRUE(LoadShot("end.png", screens[fused])) << c.rounds << " / " << c.script;
      }
    }
    EXPECT_EQ(logs[1], logs[0]) << c.rounds << " / " << c.script;
    if (!screens[0].empty()) {
      EXPECT_TRUE(SameScreen(screens[0], screens[1])) << c.rounds << " / " << c.script;
    }
  }
}

// Waits for the right button's release polling only the mouse, then reads keys: keys
// typed meanwhile wait in the keyboard buffer.
int RightReleaseWaiter(Pc& pc) {
  EnterGraphics(pc, "");
  CallMouse(pc, 0);
  for (;;) {
    if (CallMouse(pc, 3) & 2) {
      g_log += "held ";
      PlotPixel(pc, 1, 1, 4);
      while (CallMouse(pc, 3) & 2) {
      }
      g_log += "let go ";
    }
    if (KeyAvailable(pc)) {
      const uint8_t key = ReadKeyCode(pc);
      g_log += std::string(1, char(key)) + " ";
      if (key == 'q') return 0;
    }
  }
}

TEST(HeadlessScript, KeysWaitInTheBufferWhileTheProgramWaitsForAButton) {
  const struct {
    std::string script;
    int exitCode;
    const char* log;
    std::string err;
  } cases[] = {
      {"press right\nkey +\nrelease right\nkey q\n", 0, "held let go + q ", ""},
      {"press right\nkey +\nkey q\n", 3, "held ", "Input script input.txt used up while the program waits for input\n"},
      {"press right\ntype " + std::string(KeyQueueSize + 1, 'x') + "\n", 3, "held ",
       "Input script input.txt, line 2: the keyboard buffer is full, the program reads no keys\n"},
  };
  for (auto& c : cases) {
    ScratchDir dir;
    ProgramRun run = RunScript(RightReleaseWaiter, c.script);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.script;
    EXPECT_EQ(g_log, c.log) << c.script;
    EXPECT_EQ(run.err, c.err) << c.script;
  }
}

// Paints while the left button is held, steps a colour once per right press (waiting for
// its release), reads keys: the editor's loop.
int EditorLikeLoop(Pc& pc) {
  EnterGraphics(pc, "");
  CallMouse(pc, 0);
  CallMouse(pc, 1);
  for (;;) {
    int x, y;
    const uint16_t buttons = CallMouse(pc, 3, &x, &y);
    if (buttons & 1) {
      PlotPixel(pc, x, y, 12);
      g_log += "paint" + std::to_string(x) + "," + std::to_string(y) + " ";
    }
    if (buttons & 2) {
      g_log += "step ";
      PlotPixel(pc, 639, 0, 1);
      while (CallMouse(pc, 3) & 2) {
      }
    }
    if (KeyAvailable(pc)) {
      const uint8_t key = ReadKeyCode(pc);
      g_log += std::string(1, char(key)) + " ";
      if (key == 'q') return 0;
    }
  }
}

TEST(HeadlessScript, ButtonsReachAnEditingLoopExactlyAsScripted) {
  ScratchDir dir;
  ProgramRun run = RunScript(EditorLikeLoop,
                             "mouse 10 20\npress left\nmouse 11 20\nrelease left\n"
                             "press right\nrelease right\ntype +-\nshot s.png\nkey q\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The held button paints on every pass until its release is reported; a line comes
  // once a pass has painted just what the pass before it painted.
  EXPECT_EQ(g_log, "paint10,20 paint10,20 paint10,20 paint11,20 paint11,20 paint11,20 step + - q ");
  ScreenColoursGrid shot;
  ASSERT_TRUE(LoadShot("s.png", shot));
  EXPECT_EQ(ShotPixel(shot, 10, 20), 12);
  EXPECT_EQ(ShotPixel(shot, 11, 20), 12);
  EXPECT_EQ(ShotPixel(shot, 639, 0), 1);
  EXPECT_EQ(ShotPixel(shot, 12, 20), 0);
}

// Waits in ReadKeyCode only; mouse commands between keys must not hang it.
int KeyWaiter(Pc& pc) {
  EnterGraphics(pc, "");
  SetFillColour(pc, 2);
  FillBox(pc, 0, 0, 9, 9);
  g_log += std::to_string(ReadKeyCode(pc)) + " ";
  PlotPixel(pc, 20, 20, 14);
  g_log += std::to_string(ReadKeyCode(pc)) + " ";
  g_log += std::to_string(ReadKeyCode(pc)) + " ";
  return 0;
}

TEST(HeadlessScript, ShotShowsTheScreenTheProgramWaitsOn) {
  ScratchDir dir;
  ProgramRun run = RunScript(KeyWaiter, "mouse 5 5\nkey a\npress left\nshot s.png\nkey pgdn\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(g_log, "97 0 81 ");
  ScreenColoursGrid expected(size_t(ShotWidth) * ShotHeight, 0), got;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) expected[size_t(y) * ShotWidth + x] = 2;
  expected[20 * ShotWidth + 20] = 14;
  ASSERT_TRUE(LoadShot("s.png", got));
  EXPECT_TRUE(SameScreen(expected, got));
}

int LineReader(Pc& pc) {
  ConsoleWrite(pc, "Name: ");
  g_log += "[" + ConsoleReadLine(pc) + "]";
  g_log += "[" + ConsoleReadLine(pc) + "]";
  return 0;
}

TEST(HeadlessScript, TypedLinesWithBackspaceAndEcho) {
  ScratchDir dir;
  ProgramRun run = RunScript(LineReader, "type hi there\nkey backspace\nkey f3\nkey enter\nkey enter\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(g_log, "[hi ther][]");
  EXPECT_EQ(run.err, "Name: hi ther\n\n");
}

struct KeyCase {
  const char* line;
  std::string codes;
};

int ReadAllKeys(Pc& pc) {
  for (;;) g_log += std::to_string(ReadKeyCode(pc)) + " ";
}

TEST(HeadlessScript, KeyNamesGiveTheirCodes) {
  const KeyCase cases[] = {
      {"key A", "65 "},        {"key +", "43 "},       {"key !", "33 "},       {"key  ", "32 "},
      {"key space", "32 "},    {"key esc", "27 "},     {"key enter", "13 "},   {"key tab", "9 "},
      {"key backspace", "8 "}, {"key f1", "0 59 "},    {"key f10", "0 68 "},   {"key f11", "0 133 "},
      {"key f12", "0 134 "},   {"key home", "0 71 "},  {"key up", "0 72 "},    {"key pgup", "0 73 "},
      {"key left", "0 75 "},   {"key right", "0 77 "}, {"key end", "0 79 "},   {"key down", "0 80 "},
      {"key pgdn", "0 81 "},   {"key ins", "0 82 "},   {"key del", "0 83 "},   {"key alt-x", "0 45 "},
      {"key alt-Q", "0 16 "},  {"key a  ", "97 "},     {"key pgdn ", "0 81 "}, {"type a b ", "97 32 98 32 "},
      {"press left ", ""},     {"key #", "35 "},       {"now key a", "97 "},   {"now type ab", "97 98 "},
  };
  for (const KeyCase& c : cases) {
    ScratchDir dir;
    ProgramRun run = RunScript(ReadAllKeys, std::string(c.line) + "\n");
    EXPECT_EQ(run.exitCode, 3) << c.line;
    EXPECT_EQ(g_log, c.codes) << c.line;
  }
}

TEST(HeadlessScript, MalformedLinesAreReportedWithTheirNumber) {
  const std::string bad[] = {"key",
                             "key f13",
                             "key alt-",
                             "mouse 1",
                             "mouse a b",
                             "mouse 1 2 3",
                             "press top",
                             "shot",
                             "wait 5",
                             " key a",
                             std::string("type a\0b", 8),
                             "now",
                             "now now key a",
                             "nowkey a",
                             "now wait"};
  for (const std::string& line : bad) {
    ScratchDir dir;
    ProgramRun run = RunScript(ReadAllKeys, std::string("key a\n") + line + "\n");
    EXPECT_EQ(run.exitCode, 3) << line;
    std::string shown = line;
    if (shown.find('\0') != std::string::npos) shown[shown.find('\0')] = '?';
    EXPECT_EQ(run.err, "Input script input.txt, line 2: cannot read \"" + shown + "\"\n") << line;
    EXPECT_EQ(g_log, "") << line;
  }
}

// Every prefix of a valid script either parses or names the line it cannot read.
TEST(HeadlessScript, EveryPrefixOfAScriptParsesOrIsRefused) {
  const std::string script =
      "# session\nmouse 100 50\npress left\nrelease left\nkey f12\nkey alt-x\ntype hello there\n"
      "key backspace\nshot out.png\nkey esc\n";
  std::vector<ScriptCommand> whole;
  std::string error;
  ASSERT_TRUE(ParseInputScript(script, whole, error)) << error;
  EXPECT_EQ(whole.size(), 19u);
  for (size_t n = 0; n <= script.size(); ++n) {
    std::vector<ScriptCommand> commands;
    error.clear();
    const bool parsed = ParseInputScript(script.substr(0, n), commands, error);
    EXPECT_TRUE(parsed || error.rfind("line ", 0) == 0) << n;
    EXPECT_LE(commands.size(), whole.size()) << n;
  }
}

// Polls only the keyboard and never resets the mouse: mouse commands must not hang it.
int KeyboardPoller(Pc& pc) {
  EnterGraphics(pc, "");
  for (;;) {
    PlotPixel(pc, 1, 1, 2);
    while (!KeyAvailable(pc)) {
    }
    const uint8_t key = ReadKeyCode(pc);
    g_log += std::to_string(key) + " ";
    if (key == KeyEsc) return 0;
  }
}

TEST(HeadlessScript, MouseCommandsDoNotHoldUpAProgramWithoutMouse) {
  ScratchDir dir;
  ProgramRun run = RunScript(KeyboardPoller, "mouse 3 3\nkey a\npress left\nrelease left\nkey esc\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(g_log, "97 27 ");
}

TEST(HeadlessScript, NoScriptEndsAtTheFirstWait) {
  ScratchDir dir;
  PcOptions options;
  options.video = "headless";
  unsetenv("KRO_INPUT");
  ProgramRun run = RunCaptured(ReadAllKeys, {"prog"}, options);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Input script used up while the program waits for input\n");
}

TEST(HeadlessScript, MissingOrEndlessScriptIsReported) {
  ScratchDir dir;
  WriteFileText("long.txt", std::string((4 << 20) + 1, '\n'));
  const struct {
    const char* script;
    const char* err;
  } cases[] = {
      {"nosuch.txt", "Input script nosuch.txt cannot be read\n"},
      {"long.txt", "Input script long.txt is too long\n"},
      {"/dev/zero", "Input script /dev/zero is too long\n"},  // no size to ask beforehand
  };
  for (auto& c : cases) {
    PcOptions options;
    options.video = "headless";
    options.inputScript = c.script;
    ProgramRun run = RunCaptured(ReadAllKeys, {"prog"}, options);
    EXPECT_EQ(run.exitCode, 3) << c.script;
    EXPECT_EQ(run.err, c.err) << c.script;
  }
}

}  // namespace
