// Running the real programs as processes, as a user's shell would: in the current
// directory, with extra environment variables, a standard input text, and a time limit.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;     // the signal that ended it, 0 when it exited
  bool timedOut = false;
  std::string out;               // standard output
  std::string err;               // standard error
  std::string Describe() const;  // for failure messages: how it ended and its error text
};

using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

// Runs `argv` (argv[0] a path) in `directory` ("" the current one) and waits for it;
// killed after `timeoutSeconds`.
ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentList& environment = {},
                         const std::string& input = "", double timeoutSeconds = 60, const std::string& directory = "");

// A process started and not yet waited for.
struct RunningProcess {
  int pid = -1;
  int in = -1, out = -1, err = -1;  // its standard streams, kept in files
  double timeoutSeconds = 60;
};
RunningProcess StartProcess(const std::vector<std::string>& argv, const EnvironmentList& environment = {},
                            const std::string& input = "", double timeoutSeconds = 60,
                            const std::string& directory = "");
bool StillRunning(const RunningProcess& process);
// Waits for the end (killing it once its time is up) and collects what it wrote.
ProcessResult FinishProcess(RunningProcess& process);

// A program's path in the build tree: $KRO_BIN_DIR/name.
std::string ProgramPath(const std::string& name);
