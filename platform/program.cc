// Program execution: the DOS command tail split into words and handed to
// the child directly with posix_spawn; no shell ever sees it.
#include "platform/program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/files.h"

extern char** environ;

namespace platform {

namespace {

// A resolved name that names a program this system can start: a regular
// file with execute permission. (A DOS program file copied beside the kit
// is found by name but cannot run here, so it is passed over.)
bool Runnable(const ResolvedName& r) {
  if (r.error != 0) return false;
  struct stat st {};
  return ::stat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(r.path.c_str(), X_OK) == 0;
}

// The name without the extension of its last component ("KORVAL.EXE" ->
// "KORVAL"); empty when it has none.
std::string WithoutExtension(std::string_view name) {
  const std::size_t sep = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep) ||
      dot == (sep == std::string_view::npos ? 0 : sep + 1)) {
    return {};
  }
  return std::string(name.substr(0, dot));
}

// The last component of a DOS name.
std::string_view BaseName(std::string_view name) {
  const std::size_t sep = name.find_last_of("/\\");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view word(argv[i]);
    args.push_back(LinuxTextToCp437(word));
  }
  return args;
}

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  if (tail.size() > kMaxCommandTail) tail = tail.substr(0, kMaxCommandTail);
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string OwnExecutableDir() {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

std::string FindProgram(std::string_view dos_program_name) {
  const std::string bare = WithoutExtension(dos_program_name);
  for (const std::string& name : {std::string(dos_program_name), bare}) {
    if (name.empty()) continue;
    ResolvedName r = ResolveExisting(name);
    if (Runnable(r)) {
      // A plain name would be looked up nowhere but here anyway; "./" makes
      // that visible.
      return r.path.find('/') == std::string::npos ? "./" + r.path : r.path;
    }
  }
  const std::string own_dir = OwnExecutableDir();
  if (own_dir.empty()) return {};
  const std::string_view base = BaseName(dos_program_name);
  const std::string base_bare = WithoutExtension(base);
  for (const std::string& name : {std::string(base), base_bare}) {
    if (name.empty()) continue;
    ResolvedName r = ResolveExistingIn(own_dir, name);
    if (Runnable(r)) return r.path;
  }
  return {};
}

int RunProgram(std::string_view dos_program_name, std::string_view command_tail) {
  const std::string path = FindProgram(dos_program_name);
  if (path.empty()) return -1;
  std::vector<std::string> words = SplitCommandTail(command_tail);
  for (std::string& w : words) w = Cp437ToUtf8(w);
  std::vector<char*> argv;
  argv.reserve(words.size() + 2);
  std::string arg0 = path;
  argv.push_back(arg0.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The child starts with the default handling of the signals a program of
  // the kit may have set aside (IgnoreBreak) and nothing blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

  // What the caller wrote so far comes out before anything the child writes
  // to the same handles.
  std::fflush(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
