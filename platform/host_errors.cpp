#include "platform/host_errors.h"

#include <cerrno>

#include "common/services.h"

int MapHostError(int hostError) {
  switch (hostError) {
    case ENOENT: return ErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ErrPathNotFound;
    case EMFILE:
    case ENFILE: return ErrTooManyOpenFiles;
    case EBADF: return ErrInvalidHandle;
    case EXDEV: return ErrNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrShortWrite;
    case EIO: return ErrWriteFault;  // the device failed while the file was made or put away
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY: return ErrAccessDenied;
    default: return ErrGeneralFailure;  // ENXIO, ENODEV, ESPIPE, EINVAL ...: no DOS cause fits
  }
}

int MapReadError(int hostError) {
  switch (hostError) {
    case EIO: return ErrReadFault;
    case EBADF: return ErrAccessDenied;  // a handle opened for writing only
    default: return MapHostError(hostError);
  }
}

int MapWriteError(int hostError) {
  if (hostError == EBADF) return ErrAccessDenied;  // a handle opened for reading only
  int code = MapHostError(hostError);
  // Anything else that stops the bytes reaching the file (EPIPE, a full disk) is the short write.
  if (code == ErrAccessDenied || code == ErrInvalidHandle || code == ErrWriteFault) return code;
  return ErrShortWrite;
}
