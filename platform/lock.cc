// Whole-file write locks with fcntl: the advisory locks other programs of
// the system (and the BBS) see.
#include "platform/lock.h"

#include <fcntl.h>

#include <sys/types.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace platform {

namespace {

int SetWholeFileLock(int fd, short type, int command) {
  if (fd < 0) return kDosInvalidHandle;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end of the file, however long it grows
  while (::fcntl(fd, command, &fl) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, true);
  }
  return 0;
}

}  // namespace

int LockWholeFile(int fd) { return SetWholeFileLock(fd, F_WRLCK, F_SETLKW); }

int LockWholeFileShared(int fd) { return SetWholeFileLock(fd, F_RDLCK, F_SETLKW); }

int UnlockWholeFile(int fd) { return SetWholeFileLock(fd, F_UNLCK, F_SETLK); }

namespace {

int SetKitLock(int fd, KitLock region, short type, int command) {
  if (fd < 0) return kDosInvalidHandle;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(kKitLockBase + static_cast<long long>(region));
  fl.l_len = 1;
  fl.l_pid = 0;  // required for open-file-description locks
  while (::fcntl(fd, command, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
    if (errno == EBADF) return kDosInvalidHandle;
    return kDosInvalidAccess;  // a file system without such locks
  }
  return 0;
}

}  // namespace

int LockKitRegion(int fd, KitLock region, bool exclusive, bool wait) {
  return SetKitLock(fd, region, exclusive ? F_WRLCK : F_RDLCK, wait ? F_OFD_SETLKW : F_OFD_SETLK);
}

int UnlockKitRegion(int fd, KitLock region) { return SetKitLock(fd, region, F_UNLCK, F_OFD_SETLK); }

}  // namespace platform
