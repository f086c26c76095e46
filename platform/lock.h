// Advisory whole-file locks (fcntl) so that two copies of a program, or a
// program and the BBS, never interleave an update of a shared file.
#pragma once

namespace platform {

// Blocks until an exclusive lock on the whole file is held. Returns 0 or a
// DOS error number. fcntl locks belong to the process: a second lock of the
// same file by the same process succeeds at once.
int LockWholeFile(int fd);
int UnlockWholeFile(int fd);

}  // namespace platform
