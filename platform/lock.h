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


// ---- The kit's own locks on its tables and indexes --------------------
//
// Every program of the kit that has a table (.DBF) or an index (.IND) open
// takes these, and honours them. They are open-file-description locks
// (fcntl F_OFD_SETLK / F_OFD_SETLKW): they belong to the open file, not to
// the process, so closing another handle of the same file elsewhere in the
// program (a look at a table's header, a duplicate closed to flush) never
// drops them, and two opens in one program see each other as two programs
// would. They are visible to, and conflict with, ordinary fcntl locks of
// other programs on the same bytes.
//
// They lie on single bytes at 2^62 and just above, far past the data of
// any table or index, so they never touch a byte a program reads or
// writes, nor any lock a DOS program or the board takes: those lie below
// 4 GB, inside 32-bit file offsets. The board's own locks are on its BBS
// files (CONFIG.BBS, USER.BBS, MESSAGE.BBS, ...), which korval locks whole;
// the kit takes none of these regions on them.
//
//   byte 2^62 + 0   open:    shared while the file is open; exclusive for
//                            a PACK or an index rebuild, which replace it
//   byte 2^62 + 1   header:  exclusive while a table's count is re-read and
//                            a record appended, or the header rewritten
//   byte 2^62 + 2   writer:  exclusive while an index is open for change
constexpr long long kKitLockBase = 1LL << 62;
enum class KitLock { kOpen = 0, kHeader = 1, kWriter = 2 };

// Takes the region shared or exclusive; an exclusive lock needs a handle
// open for writing, a shared one a handle open for reading. With `wait`
// it blocks until it is granted; without, a region another open of the
// file holds fails with 33 (lock violation) at once. A lock of the same
// handle is converted (shared to exclusive and back). 0, 33, 6 for a handle
// not open (or not open for the access the lock needs), or 12 on a file
// system that keeps no such locks (callers then go on without them).
int LockKitRegion(int fd, KitLock region, bool exclusive, bool wait);
int UnlockKitRegion(int fd, KitLock region);

}  // namespace platform
