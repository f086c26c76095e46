#include "platform/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {
namespace {

std::array<bool, 3> g_closed_at_start{};

bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Puts something harmless on handle fd: /dev/null, or where there is no
// /dev/null (a bare chroot) a handle on the root directory, which cannot be
// read or written. A handle that cannot be opened at all ends the program
// before it can open any file on that number.
void Occupy(int fd) {
  int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (got < 0) got = ::open("/", O_RDONLY | O_DIRECTORY);
  if (got < 0) ::_exit(127);
  if (got != fd) {
    // Handles below fd are open (they are occupied in order), so open()
    // gives fd itself; dup2 only guards against a surprise.
    if (::dup2(got, fd) != fd) ::_exit(127);
    ::close(got);
  }
}

// Before main and before the constructors of ordinary static objects.
[[gnu::constructor(101)]] void StartUp() {
  for (int fd = 0; fd < 3; ++fd) {
    if (IsClosed(fd)) g_closed_at_start[static_cast<std::size_t>(fd)] = true;
  }
  OpenStandardHandles();
}

}  // namespace

bool StandardHandleWasClosed(int fd) {
  return fd >= 0 && fd < 3 && g_closed_at_start[static_cast<std::size_t>(fd)];
}

void OpenStandardHandles() {
  for (int fd = 0; fd < 3; ++fd) {
    if (IsClosed(fd)) Occupy(fd);
  }
}

}  // namespace platform

extern "C" void kit_platform_start_up_anchor(void) {}
