// The errno to DOS error mapping for the failures callers act on.
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Pins one DOS number to each errno in the table and, where the direction matters, tells reading
// from writing: EIO gives 100 on a read but 101 on a write. An errno of 0 stays 0, meaning
// success.
TEST(DosError, ErrnoBecomesTheDosNumberCallersShow) {
  struct Case { int err; bool writing; int dos; };
  const Case cases[] = {
      {0, false, 0},          {ENOENT, false, 2},  {ENOTDIR, false, 3}, {ENAMETOOLONG, false, 3},
      {EMFILE, false, 4},     {EACCES, false, 5},  {EROFS, true, 5},    {EISDIR, false, 5},
      {EBADF, true, 6},       {ENOMEM, false, 8},  {EXDEV, true, 17},   {ENOSPC, true, 101},
      {EIO, false, 100},      {EIO, true, 101},    {EFBIG, true, 101},  {EDEADLK, false, 33},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DosErrorFromErrno(c.err, c.writing), c.dos) << "errno " << c.err;
  }
}

}  // namespace
