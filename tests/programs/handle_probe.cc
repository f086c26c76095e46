// handle_probe FILE: a program that links the platform layer and calls
// nothing of it. It creates FILE and writes into it the descriptor number
// FILE got and, for each standard handle 0..2, whether it is open, so a
// test can see that the platform's start-up step ran before main.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 3;
  std::string report = std::to_string(fd);
  for (int h = 0; h < 3; ++h) report += ::fcntl(h, F_GETFD) != -1 ? " open" : " closed";
  report += "\n";
  const bool ok = ::write(fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
  return ::close(fd) == 0 && ok ? 0 : 4;
}
