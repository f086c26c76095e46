// Driving a program in tmux: each session runs on a tmux server of its own
// (tmux -L), so tests never meet the user's sessions, and the program runs
// under a small wrapper script that records its exit status and the
// terminal's mode after it ended.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/run.h"

extern char** environ;

namespace kit_test {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

// Our environment without TMUX: a test run from inside tmux must not be
// taken for a nested client of the user's server.
std::vector<std::string> TmuxEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("TMUX=", 0) == 0 || entry.rfind("TMUX_PANE=", 0) == 0) continue;
    env.push_back(entry);
  }
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> out;
  out.reserve(words.size() + 1);
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// The whole file; *found tells whether it exists (a file may be empty).
std::string ReadWhole(const std::string& path, bool* found) {
  std::error_code ec;
  *found = std::filesystem::exists(path, ec);
  return *found ? ReadFileBytes(path) : std::string();
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

int TmuxSession::Tmux(const std::vector<std::string>& args, std::string* out) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", dir_ + "/tmux.conf"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = TmuxEnvironment();
  std::vector<char*> c_argv = CStrings(argv);
  std::vector<char*> c_env = CStrings(env);

  int pipe_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "tmux", &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string text;
  if (rc == 0) {
    char buf[8192];
    for (;;) {
      const ssize_t got = ::read(pipe_fds[0], buf, sizeof buf);
      if (got > 0) {
        text.append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
  }
  ::close(pipe_fds[0]);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (out != nullptr) *out = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TmuxSession::TmuxSession(const std::string& command, const std::string& cwd,
                         const std::string& fake_date, int width, int height) {
  static std::atomic<int> counter{0};
  const std::string id = std::to_string(::getpid()) + "-" + std::to_string(++counter);
  socket_ = "kit-test-" + id;
  name_ = "kit";
  std::string templ = TempRoot() + "/kit-tmux-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return;
  dir_ = templ;
  status_file_ = dir_ + "/status";
  stty_file_ = dir_ + "/stty";

  // The pane is the whole window (no status line), run by a plain shell.
  WriteFileBytes(dir_ + "/tmux.conf",
                 "set -g status off\n"
                 "set -g default-shell /bin/sh\n"
                 "set -g history-limit 100\n");

  // The wrapper: the command in its own shell (so that `exit` in it ends
  // only that), then the terminal mode and the exit status, each file
  // complete before it appears; then it waits, so that the program's last
  // screen stays for Capture.
  std::string script = "cd " + ShellQuote(cwd) + " || exit 1\n";
  // The program starts only once the pane has the size the test asked for:
  // on a loaded machine the shell can run before tmux has given the pane
  // its final size, and a full-screen program reads its size once at the
  // start. After about ten seconds it starts anyway, so that a pane that
  // never gets the size shows in the test as the program's own complaint.
  script += "want=" + ShellQuote(std::to_string(height) + " " + std::to_string(width)) + "\n";
  script += "tries=0\n";
  script += "while [ \"$(stty size 2>/dev/null)\" != \"$want\" ] && [ $tries -lt 500 ]; do\n"
            "  sleep 0.02; tries=$((tries + 1))\n"
            "done\n";
  if (!fake_date.empty()) {
    script += "ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}\n"
              "export ASAN_OPTIONS\n";
    const std::vector<std::string> fake_env = FakeTimeEnvironment(fake_date);
    if (fake_env.empty()) {
      script += "faketime " + ShellQuote(fake_date) + " ";
    } else {
      script += "env";
      for (const std::string& entry : fake_env) script += " " + ShellQuote(entry);
      script += " ";
    }
  }
  script += "/bin/sh -c " + ShellQuote(command) + "\n";
  script += "status=$?\n";
  script += "stty -a > " + ShellQuote(stty_file_ + ".tmp") + " 2>&1\n";
  script += "mv " + ShellQuote(stty_file_ + ".tmp") + " " + ShellQuote(stty_file_) + "\n";
  script += "echo $status > " + ShellQuote(status_file_ + ".tmp") + "\n";
  script += "mv " + ShellQuote(status_file_ + ".tmp") + " " + ShellQuote(status_file_) + "\n";
  script += "exec sleep 86400\n";
  WriteFileBytes(dir_ + "/run.sh", script);

  ok_ = Tmux({"new-session", "-d", "-s", name_, "-x", std::to_string(width), "-y",
              std::to_string(height), "-c", cwd, "/bin/sh " + ShellQuote(dir_ + "/run.sh")}) == 0;
}

TmuxSession::~TmuxSession() {
  if (!dir_.empty()) {
    Tmux({"kill-server"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

// Each blank-separated word is one send-keys argument, so "Down Down Enter"
// is three keys; a blank itself is the key name Space (or use SendLiteral).
void TmuxSession::SendKeys(const std::string& keys) {
  std::vector<std::string> args = {"send-keys", "-t", name_};
  for (std::string& w : SplitWords(keys)) args.push_back(std::move(w));
  Tmux(args);
}

// "--": a text that starts with "-" is typed, not taken as an option.
void TmuxSession::SendLiteral(const std::string& text) { Tmux({"send-keys", "-t", name_, "-l", "--", text}); }

std::string TmuxSession::Capture() {
  std::string out;
  Tmux({"capture-pane", "-p", "-t", name_}, &out);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string TmuxSession::CaptureWithAttributes() {
  std::string out;
  Tmux({"capture-pane", "-p", "-e", "-t", name_}, &out);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxSession::WaitFor(const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (Capture().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

int TmuxSession::WaitExit(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool found = false;
    const std::string text = ReadWhole(status_file_, &found);
    if (found) {
      try {
        return std::stoi(text);
      } catch (const std::exception&) {
        return -1;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string TmuxSession::SttyAfterExit() {
  if (WaitExit() < 0) return {};
  bool found = false;
  return ReadWhole(stty_file_, &found);
}

}  // namespace kit_test
