/*
 * Gives each test its own current directory and runs program bodies in this process, with
 * temporary files standing in for the standard streams. RunDos stores its callable in a global and
 * passes a plain function to RunCaptured, which fills the input stream, calls RunProgram and then
 * reads the output and error streams back. RunBodyWith uses the same global but leaves the streams
 * to its caller. Current directory and stored callable belong to the whole process, so scopes must
 * nest and runs must not overlap.
 */
#include "tests/support/scratch.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // The process id separates test processes running side by side, the counter separates
  // directories within one process.
  static std::atomic<int> counter{0};
  previous = fs::current_path().string();
  fs::path base =
      fs::temp_directory_path() / ("kro-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A process that ended without cleaning up may have had the same id; its leftovers would break
  // the promise of an empty directory.
  fs::remove_all(base);
  fs::create_directories(base);
  path = base.string();
  fs::current_path(base);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Leave before removing: Windows refuses to delete a directory that is some process's current
  // one.
  fs::current_path(previous, ignored);
  // Read-only files made by tests must not stop the clean-up.
  for (auto& entry : fs::recursive_directory_iterator(path, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ignored);
}

CapturedStream::CapturedStream() : file(std::tmpfile()) {
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
}

CapturedStream::CapturedStream(const std::string& content) : CapturedStream() {
  std::fwrite(content.data(), 1, content.size(), file);
  // Back to the start, or the program's first read would find the end of the file.
  std::rewind(file);
}

CapturedStream::~CapturedStream() { std::fclose(file); }

// Reads the whole file from the start and then restores the position, so a program can go on
// writing where it stopped and Text can be called again.
std::string CapturedStream::Text() {
  std::fflush(file);
  long at = std::ftell(file);
  std::rewind(file);
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fseek(file, at, SEEK_SET);
  return text;
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExistsOnHost(const std::string& path) { return fs::exists(path); }

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteFileText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

ProgramRun RunCaptured(ProgramBody body, const std::vector<std::string>& argv, PcOptions options,
                       const std::string& input) {
  CapturedStream in(input), out, err;
  options.in = in.file;
  options.out = out.file;
  options.err = err.file;
  // These pointers borrow from the strings in `argv`, which outlive the run. The closing null is
  // there as in main's argv and is not counted in the argument count.
  std::vector<const char*> args;
  for (const std::string& word : argv) args.push_back(word.c_str());
  args.push_back(nullptr);
  ProgramRun run;
  run.exitCode = RunProgram(options, int(argv.size()), args.data(), body);
  run.out = out.Text();
  run.err = err.Text();
  return run;
}

namespace {

// The body of the run in progress: a program body is a plain function.
std::function<void(Pc&)> g_body;
// Calls whatever g_body holds at that moment, so a second run started inside a body would replace
// the callable being executed.
int RunStoredBody(Pc& pc) {
  g_body(pc);
  return 0;
}

}  // namespace

ProgramRun RunDos(std::function<void(Pc&)> body, PcOptions options, const std::string& input) {
  g_body = std::move(body);
  return RunCaptured(RunStoredBody, {"prog"}, options, input);
}

int RunBodyWith(const PcOptions& options, std::function<void(Pc&)> body) {
  g_body = std::move(body);
  const char* argv[] = {"prog", nullptr};
  return RunProgram(options, 1, argv, RunStoredBody);
}

// Bytes 0A FF give "0A FF"; with a limit of 1 they give "0A ...", the dots showing that something
// was cut.
std::string HexBytes(const Bytes& bytes, size_t limit) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (i) text.push_back(' ');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  if (bytes.size() > limit) text += " ...";
  return text;
}
