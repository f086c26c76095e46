// Running the kit's programs from tests: scratch directories, a child started
// with posix_spawn (never a shell), optionally under faketime, its output
// collected through pipes and a time limit that kills it.
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kit_test {

namespace {

// Closes a descriptor once; -1 means "none".
void CloseFd(int* fd) {
  // Run closes its pipe ends here more than once; the reset to -1 keeps a repeated call from
  // closing a number that has since been reused.
  if (*fd >= 0) {
    ::close(*fd);
    *fd = -1;
  }
}

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the scratch path would start at the root directory.
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

// The variables a child sees: ours, with `extra` NAME=VALUE entries
// replacing or adding to them.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) {
      // Whole names are compared, so an entry for PATH leaves PATH_INFO alone. Entries of extra
      // are not compared with each other.
      if (x.substr(0, x.find('=')) == name) replaced = true;
    }
    if (!replaced) env.push_back(std::move(entry));
  }
  for (const std::string& x : extra) env.push_back(x);
  return env;
}

// Builds the null-terminated pointer array that posix_spawn takes. The pointers lead into the
// strings of words, so words must outlive the result and stay unchanged while it is in use.
std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> out;
  out.reserve(words.size() + 1);
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string templ = TempRoot() + "/kit-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error("cannot create a scratch directory under " + TempRoot());
  }
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  // The calls that take ec report failure through it instead of throwing, so a directory that
  // cannot be removed is left behind without ending the test run.
  std::error_code ec;
  // Tests may leave unsearchable directories behind; open them up first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      // The iterator enters a directory only at the next increment, so the rights added here come
      // in time for that.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::WriteFile(const std::string& name, const std::string& bytes) const {
  WriteFileBytes(*this / name, bytes);
}

std::string ScratchDir::ReadFile(const std::string& name) const {
  return ReadFileBytes(*this / name);
}

bool ScratchDir::Exists(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::exists(*this / name, ec);
}

std::string BinPath(const std::string& program) { return std::string(KIT_BIN_DIR) + "/" + program; }

std::string TestProgramPath(const std::string& program) {
  return std::string(KIT_TEST_BIN_DIR) + "/" + program;
}

std::string SourcePath(const std::string& relative) {
  return std::string(KIT_SOURCE_DIR) + "/" + relative;
}

int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n - 1;  // the listing's own
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> FakeTimeEnvironment(const std::string& date) {
  const std::string library = KIT_LIBFAKETIME;
  if (library.empty()) return {};
  // libfaketime reads an absolute start as "@YYYY-MM-DD HH:MM:SS".
  auto digits = [&date](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i) {
      if (i >= date.size() || date[i] < '0' || date[i] > '9') return false;
    }
    return true;
  };
  // Only the shape is tested, not the calendar: 2026-99-99 passes. For 2026-03-15 the last entry
  // returned is FAKETIME=@2026-03-15 00:00:00.
  const bool day = date.size() >= 10 && digits(0, 4) && date[4] == '-' && digits(5, 2) &&
                   date[7] == '-' && digits(8, 2);
  std::string start;
  if (day && date.size() == 10) {
    start = date + " 00:00:00";
  } else if (day && date.size() == 19 && date[10] == ' ' && digits(11, 2) && date[13] == ':' &&
             digits(14, 2) && date[16] == ':' && digits(17, 2)) {
    start = date;
  } else {
    return {};
  }
  std::string preload = "LD_PRELOAD=" + library;
  // This entry replaces the inherited LD_PRELOAD in ChildEnvironment, so the libraries already
  // named there are carried over behind the new one.
  if (const char* old = std::getenv("LD_PRELOAD"); old != nullptr && *old != '\0') {
    preload += ":";
    preload += old;
  }
  return {preload, "FAKETIME=@" + start};
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  RunResult result;

  // argv: the program itself, or the faketime command in front of it when
  // libfaketime cannot be preloaded directly. That command keeps a
  // semaphore and shared memory named by its own pid, which a process killed
  // at the wrong moment leaves behind for the next one that gets the pid.
  std::vector<std::string> extra_env = options.env;
  std::vector<std::string> argv;
  const std::vector<std::string> fake_env =
      options.fake_date.empty() ? std::vector<std::string>{} : FakeTimeEnvironment(options.fake_date);
  // An empty list for a given date means that FakeTimeEnvironment could not serve it, so the
  // faketime command gets the date as written.
  const bool faketime_command = !options.fake_date.empty() && fake_env.empty();
  if (faketime_command) {
    argv.push_back("faketime");
    argv.push_back(options.fake_date);
  }
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  extra_env.insert(extra_env.end(), fake_env.begin(), fake_env.end());

  if (!options.fake_date.empty()) {
    // libfaketime is preloaded ahead of a sanitizer runtime; tell the
    // sanitizer that this order is intended.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    // ChildEnvironment drops the inherited ASAN_OPTIONS in favour of this entry, so its old
    // content is appended.
    if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0') {
      asan += ":";
      asan += old;
    }
    extra_env.push_back(asan);
  }
  std::vector<std::string> env = ChildEnvironment(extra_env);
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = CStrings(env);

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto closed = [&options](int fd) {
    for (int c : options.closed_fds) {
      if (c == fd) return true;
    }
    return false;
  };
  // A pipe is needed only for bytes to feed, or when stdin_from_null is false: then the child
  // reads an empty pipe rather than /dev/null. A closed handle 0 or a stdin_file rules the pipe
  // out.
  const bool feed_stdin = options.stdin_file.empty() && !closed(0) &&
                          (!options.stdin_bytes.empty() || !options.stdin_from_null);
  // O_CLOEXEC keeps the original pipe ends out of the child; a write end of its own standard input
  // left there would keep it from ever seeing end of file. The copies made by dup2 do not carry
  // the flag.
  if ((feed_stdin && ::pipe2(in_pipe, O_CLOEXEC) != 0) || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]})
      CloseFd(fd);
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (feed_stdin) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0,
                                     options.stdin_file.empty() ? "/dev/null" : options.stdin_file.c_str(),
                                     O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // File actions run in the order they were added: the closes undo the setup above, and stdin_file
  // is opened before the change of directory, so a relative path starts from the caller's
  // directory.
  for (int fd : options.closed_fds) posix_spawn_file_actions_addclose(&actions, fd);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  // A session of its own: no controlling terminal, and the time limit can
  // kill the whole group (faketime and the program under it).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored signals and the signal mask pass through exec, so the child would otherwise inherit
  // what the test process has set, such as an ignored SIGPIPE.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                     POSIX_SPAWN_SETSIGMASK));

  pid_t pid = -1;
  const int rc = !faketime_command
                     ? ::posix_spawn(&pid, c_argv[0], &actions, &attr, c_argv.data(), c_env.data())
                     : ::posix_spawnp(&pid, c_argv[0], &actions, &attr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The child's ends must be closed here: while this process holds a write end, its own reads
  // would never come to end of file.
  CloseFd(&in_pipe[0]);
  CloseFd(&out_pipe[1]);
  CloseFd(&err_pipe[1]);
  // posix_spawn returns the error number instead of setting errno; exit_code stays -1.
  if (rc != 0) {
    CloseFd(&in_pipe[1]);
    CloseFd(&out_pipe[0]);
    CloseFd(&err_pipe[0]);
    result.err = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return result;
  }

  // Writing to a child that stopped reading must not end the test run.
  struct sigaction ignore {}, old_pipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old_pipe);

  // A blocking write of more than the pipe holds could deadlock with a child that is itself
  // waiting for its output to be read.
  if (in_pipe[1] >= 0) ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (in_pipe[1] >= 0 && options.stdin_bytes.empty()) CloseFd(&in_pipe[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool timed_out = false;
  // Goes on until both outputs reach end of file, so a grandchild that still holds one keeps it
  // going up to the deadline.
  while (out_pipe[0] >= 0 || err_pipe[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // poll skips negative descriptors and sets their revents to 0, so closed pipes can keep their
    // places.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    const int n = ::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up is turned into end of file by the read, after
      // the data still in the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(i == 0 ? &out_pipe[0] : &err_pipe[0]);
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t put = ::write(in_pipe[1], options.stdin_bytes.data() + written,
                                  options.stdin_bytes.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // A failed write, EPIPE when the child has closed its input, ends the feeding while its
      // output is still collected.
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == options.stdin_bytes.size()) {
        CloseFd(&in_pipe[1]);
      }
    }
  }
  CloseFd(&in_pipe[1]);
  CloseFd(&out_pipe[0]);
  CloseFd(&err_pipe[0]);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);

  // The child may have closed its output and still run: the time limit
  // holds for the wait too.
  int status = 0;
  for (;;) {
    // POSIX_SPAWN_SETSID made the child leader of a group with its own pid, so -pid reaches it and
    // its children in that group. Once killed, the wait may block; before that it polls every 2
    // ms.
    if (timed_out) ::kill(-pid, SIGKILL);
    const pid_t done = ::waitpid(pid, &status, timed_out ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (done == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        timed_out = true;
      } else {
        ::usleep(2000);
      }
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_code = 128 + WTERMSIG(status);
  }
  if (timed_out) result.err += "\n[killed after " + std::to_string(options.timeout_seconds) + " s]\n";
  return result;
}

// Takes the caller's environment unchanged and, unlike Run, no attributes: the child stays in the
// caller's process group, so a kill of the pid reaches that process alone. The caller must collect
// it with WaitForExit, or it stays a zombie after its end.
int StartInBackground(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = CStrings(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitForExit(int pid) {
  int status = 0;
  // Waits without a time limit and starts again when a signal handler interrupts it. The pid must
  // be that of a started program: -1 would make waitpid take any child.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Wraps the word in single quotes and writes each quote inside it as close, escaped quote, reopen:
// it's becomes 'it'\''s', and an empty word becomes ''.
std::string ShellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

}  // namespace kit_test
