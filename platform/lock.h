// Advisory whole-file locks (fcntl) so that two copies of a program, or a
// program and the BBS, never interleave an update of a shared file.
#pragma once

namespace platform {

// Blocks until an exclusive lock on the whole file is held. Returns 0 or a
// DOS error number. fcntl locks belong to the process: a second lock of the
// same file by the same process succeeds at once. The handle must be open
// for writing (a read-only handle fails with 6). As with every fcntl lock,
// closing any handle of the file in the process releases the lock. A wait
// the kernel sees would deadlock fails with 33.
int LockWholeFile(int fd);
// Blocks until a shared (read) lock on the whole file is held: readers that
// must see no update half done. Works on a read-only handle; 0 or a DOS
// error number.
int LockWholeFileShared(int fd);
int UnlockWholeFile(int fd);

}  // namespace platform
