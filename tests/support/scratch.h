// Shared test helpers: a scratch directory per test, captured streams, whole-file bytes,
// and running a program body in-process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/services.h"

using Bytes = std::vector<uint8_t>;

// Makes a fresh empty directory, makes it the current directory, and on destruction goes
// back and removes it with everything in it.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;      // absolute, no trailing slash
  std::string previous;  // the directory to go back to
};

// A stream for a program's standard input, output or console, read back as text.
struct CapturedStream {
  CapturedStream();
  explicit CapturedStream(const std::string& content);  // a stream to read from
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::string Text();  // everything written so far
  FILE* file;
};

Bytes ReadFileBytes(const std::string& path);  // empty when missing
bool FileExistsOnHost(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
void WriteFileText(const std::string& path, const std::string& text);

// A program run in-process with captured streams.
struct ProgramRun {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // console and error lines
};

// Runs `body` with argv = {programName, args...}; `options` gives video, script, mouse...;
// its streams are replaced by captured ones (stdin from `input`).
ProgramRun RunCaptured(ProgramBody body, const std::vector<std::string>& argv, PcOptions options = {},
                       const std::string& input = "");

// Runs the steps of `body` as a whole program named "prog" with no words: RunDos with
// captured streams (as RunCaptured), RunBodyWith on the streams `options` names.
ProgramRun RunDos(std::function<void(Pc&)> body, PcOptions options = {}, const std::string& input = "");
int RunBodyWith(const PcOptions& options, std::function<void(Pc&)> body);

// Hexadecimal dump for failure messages.
std::string HexBytes(const Bytes& bytes, size_t limit = 64);
