// POSIX errno to DOS error number, in one place.
#include "platform/dos_error.h"

#include <cerrno>

namespace platform {

// Takes the error as an argument and doesn't read errno itself, so a caller can save errno first,
// as File::Close does before it clears its path.
int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // Opening a directory for writing fails with EISDIR; OpenPath returns the same 5 for one that
    // opened read-only.
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case EXDEV:
      return kDosNotSameDevice;
    case EDEADLK:
    case ENOLCK:
      return kDosLockViolation;
    // These give 101 even when `writing` is false, as when OpenPath cannot create a file on a full
    // disk.
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      // A full disk shows up on DOS as a failed write.
      return kDosDiskWriteError;
    default:
      // File::Seek leaves `writing` at its default, so ESPIPE from lseek on a pipe becomes 100.
      return writing ? kDosDiskWriteError : kDosDiskReadError;
  }
}

std::string DosErrorReason(int dos_error) {
  switch (dos_error) {
    case kDosOk: return "no error";
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "access denied";
    case kDosInvalidHandle: return "invalid handle";
    case kDosNotEnoughMemory: return "not enough memory";
    case kDosLockViolation: return "lock violation";
    case kDosDiskReadError: return "disk read error";
    case kDosDiskWriteError: return "disk write error";
    // Enum values without a case land here too: 17 gives "DOS error 17".
    default: return "DOS error " + std::to_string(dos_error);
  }
}

}  // namespace platform
