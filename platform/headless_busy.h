// The short way of the headless script's timing for a busy loop's poll (a decoder asking
// the keyboard once per code): answered where the poll is made, with one test and a few
// stores, instead of a pass through the script's rounds (headless.cpp).
#pragma once

#include "platform/close_signals.h"
#include "platform/pc.h"

// Requests in a row without a wait before the run is taken as stuck: several times the
// most a decode asks (one request per code of two 64000-byte buffers of codes).
constexpr uint32_t BusyAskLimit = 1u << 20;
constexpr uint64_t RoundSeed = 0xCBF29CE484222325ull;  // FNV-1a's offset basis
constexpr uint64_t RoundPrime = 0x100000001B3ull;

inline uint64_t Mix(uint64_t h, uint64_t value) { return (h ^ value) * RoundPrime; }

// The trace of a round that held `drawing` and one request `ask`.
inline uint64_t RoundTrace(uint64_t drawing, int ask) { return Mix(Mix(RoundSeed, drawing), uint64_t(ask)); }

// The trace of the round before `round`, the round of requests `ask`.
inline uint64_t PreviousTrace(const AskRound& round, int ask) {
  return round.previousUnmixed ? RoundTrace(round.previousTrace, ask) : round.previousTrace;
}

// The busy way stays closed until the full way has looked at the rounds again: something
// new was taken from the input, a key waits or the window was closed. The polls taken so
// far stay to be settled (SettleBusyPolls); only the sole round's kind has a grant.
inline void CloseBusyWay(Pc& pc) {
  HeadlessState& h = pc.devices.headless;
  if (h.soleRound < 0) return;
  uint32_t& left = h.busyLeft[h.soleRound];
  h.busyGranted -= left;
  left = 0;
}

inline void NoteInputTaken(Pc& pc) {
  ++pc.devices.inputTaken;
  CloseBusyWay(pc);
}

// Whether a drawing (its trace) that changed no pixel is new against what was drawn
// before the busy poll before, which left its drawing in the round unmixed: false when
// no busy poll has come since the full way last looked (the round's trace is mixed then).
// The mix is one to one, so the unmixed traces compare as the mixed would.
inline bool NewSinceBusyPoll(const Pc& pc, InputAsk ask, uint64_t trace) {
  const HeadlessState& h = pc.devices.headless;
  return h.busyLeft[int(ask)] != h.busyGranted && trace != h.rounds[int(ask)].previousTrace;
}

inline bool DrawnAnewSinceBusyPoll(const Pc& pc, InputAsk ask) {
  return pc.screen.drawnSinceAsk && NewSinceBusyPoll(pc, ask, pc.screen.drawTrace);
}

// Notes a busy poll `ask`: one poll of the grant (`left` of them before it) taken, and
// the drawing before it (`trace`) kept in the round unmixed, for SettleBusyPolls.
inline void NoteBusyPoll(Pc& pc, InputAsk ask, uint32_t left, uint64_t trace) {
  HeadlessState& h = pc.devices.headless;
  h.busyLeft[int(ask)] = left - 1;
  h.rounds[int(ask)].previousTrace = trace;
}

// True when the poll `ask` is busy and has been noted: the program changed a pixel since
// it last asked or drew something else than before that, this kind of poll is alone in
// its round with no `now` line next, nothing taken since, no key waiting and the window
// not closed (HeadlessState::busyLeft of its kind, only ever set under a script), and no
// close signal waits to be taken. No line is due then; the round is closed as the full
// way would close it, but for what SettleBusyPolls (headless.cpp) notes afterwards.
inline bool HeadlessBusyPoll(Pc& pc, InputAsk ask) {
  const uint32_t left = pc.devices.headless.busyLeft[int(ask)];
  // A decoder's string that matches the picture there changes no pixel, but is drawn at
  // a new place: busy all the same.
  if (left == 0 || CloseSignalNoted() || (!pc.screen.changedSinceAsk && !DrawnAnewSinceBusyPoll(pc, ask)))
      [[unlikely]] {
    return false;
  }
  NoteBusyPoll(pc, ask, left, pc.screen.drawTrace);
  pc.screen.drawTrace = 0;
  pc.screen.changedSinceAsk = false;
  pc.screen.drawnSinceAsk = false;
  return true;
}
