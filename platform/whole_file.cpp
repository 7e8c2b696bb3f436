// A whole file written on the host without the DOS machine.
#include "platform/whole_file.h"

#include <cstring>

#include "platform/disk_host.h"

// Settles any rewrite still pending on the path, then puts the new bytes there; the first step to
// fail ends the work and supplies `why`.
int WriteHostFileWhole(const std::string& hostPath, const uint8_t* bytes, size_t count, std::string& why) {
  why.clear();
  HostFailure failure;
  int error = FinishPendingRewrite(hostPath, nullptr, nullptr, failure);
  if (error == 0) {
    WholeWrite job;
    job.hostPath = hostPath;
    job.bytes = bytes;
    job.count = count;
    error = PutWholeFile(job, failure);
  }
  if (error != 0) {
    why = hostPath + ": " + failure.step;
    // With hostError 0 the line ends at the step, since strerror(0) would describe no error.
    if (failure.hostError != 0) why += std::string(": ") + std::strerror(failure.hostError);
  }
  return error;
}
