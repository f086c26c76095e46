// DOS file-error numbers: the only error vocabulary above the platform layer.
#pragma once

#include <string>

namespace platform {

// Values as the DOS file services report them. 0 means success.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosInvalidAccess = 12,
  kDosNotSameDevice = 17,
  kDosLockViolation = 33,
  kDosDiskReadError = 100,
  kDosDiskWriteError = 101,
  kDosFileNotAssigned = 102,
  kDosFileNotOpen = 103,
  kDosFileNotOpenForInput = 104,
  kDosFileNotOpenForOutput = 105,
};

// The one place where a POSIX errno becomes a DOS error number.
// `writing` picks 101 instead of 100 for plain I/O failures.
//
//   ENOENT                                   2
//   ENOTDIR, ENAMETOOLONG, ELOOP             3
//   EMFILE, ENFILE                           4
//   EACCES, EPERM, EROFS, EISDIR, EEXIST,
//   ETXTBSY, EBUSY, ENOTEMPTY                5
//   EBADF                                    6
//   ENOMEM                                   8
//   EXDEV                                   17
//   EDEADLK, ENOLCK                         33
//   ENOSPC, EFBIG, EDQUOT                  101
//   anything else (EIO, ...)               100, or 101 when writing
int DosErrorFromErrno(int err, bool writing = false);

// The reason a DOS error number gives, in plain words for a message line:
// "file not found", "path not found", "access denied", ...; "DOS error N"
// for a number without a name here.
std::string DosErrorReason(int dos_error);

}  // namespace platform
