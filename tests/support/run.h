// Helpers for end-to-end tests: run a built program of the kit in a scratch
// directory with a fixed date, and drive a full-screen program in tmux.
#pragma once

#include <string>
#include <vector>

namespace kit_test {

// A fresh, empty directory under the system's temp directory, removed with
// everything in it when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// Full path of a program in build/bin.
std::string BinPath(const std::string& program);
// Full path of a test-only program (tests/programs), in build/tests/bin.
std::string TestProgramPath(const std::string& program);
// Full path of a file in the source tree.
std::string SourcePath(const std::string& relative);

struct RunResult {
  int exit_code = -1;  // 128 + signal when killed by a signal
  std::string out;     // standard output
  std::string err;     // standard error
};

struct RunOptions {
  std::string cwd;                 // working directory (required)
  std::string fake_date;           // "2026-03-15 10:30:00" (FakeTimeEnvironment), empty for the real clock
  std::string stdin_bytes;         // fed to standard input, then closed
  bool stdin_from_null = true;     // with empty stdin_bytes: /dev/null
  std::vector<std::string> env;    // extra NAME=VALUE entries
  int timeout_seconds = 60;        // the child is killed after this
  std::vector<int> closed_fds;     // standard handles (0, 1, 2) the child starts without
  std::string stdin_file;          // a file to read standard input from (instead of stdin_bytes)
};

// Runs `program` (a path) with `args`; captures standard output and error.
// No shell is involved. The child has no controlling terminal.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options);

// Starts `program` with `args` in directory `cwd`, its standard handles on
// /dev/null, without waiting: for tests that kill it at a chosen moment.
// The pid, or -1 when it could not be started.
int StartInBackground(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd);
// Waits for a program started so; its exit code, or 128 + signal.
int WaitForExit(int pid);

// The environment entries that fix a program's clock at `date` ("2026-03-15
// 10:30:00", local time) and let it run on from there: libfaketime preloaded
// with the date, as the faketime program sets it up, but without the
// semaphore and shared memory that program makes and leaves behind when it is
// killed (a later faketime whose process number is that of one left behind
// fails to start). Each program of a run, child programs too, starts at the
// date ("2026-03-15" starts at midnight). Empty when libfaketime was not
// found at build time or the date has another form: the faketime program is
// used then.
std::vector<std::string> FakeTimeEnvironment(const std::string& date);

// The descriptors this process has open.
int OpenDescriptors();

// Reads a whole file (binary). Empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// A program running in a tmux session of 80 x 25 (or the size given).
class TmuxSession {
 public:
  // Starts `command` (run through tmux's own shell; build it from quoted
  // parts with ShellQuote) in `cwd`, optionally with its clock fixed
  // (FakeTimeEnvironment).
  TmuxSession(const std::string& command, const std::string& cwd,
              const std::string& fake_date = "", int width = 80, int height = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool ok() const { return ok_; }
  // tmux key names ("Down", "C-c", "Escape", "Enter") or literal text.
  void SendKeys(const std::string& keys);
  void SendLiteral(const std::string& text);
  // The visible screen, rows joined by '\n' (UTF-8, without attributes).
  std::string Capture();
  // The screen with escape sequences for colours (capture-pane -e).
  std::string CaptureWithAttributes();
  // Waits until Capture() contains `text`; false after `timeout_ms`.
  bool WaitFor(const std::string& text, int timeout_ms = 5000);
  // Waits until the program has ended; its exit code, or -1 on time-out.
  int WaitExit(int timeout_ms = 5000);
  // Terminal mode as `stty -a` shows it inside the pane after the program ended.
  std::string SttyAfterExit();

  // The tmux session's name (a target for Tmux).
  const std::string& name() const { return name_; }
  // Runs tmux on this session's own server with `args`; its exit status,
  // and its standard output in *out when given.
  int Tmux(const std::vector<std::string>& args, std::string* out = nullptr) const;

 private:
  std::string name_;
  std::string status_file_;
  bool ok_ = false;
  std::string socket_;      // tmux -L: a server of this session's own
  std::string dir_;         // scratch files: config, wrapper script, status, stty
  std::string stty_file_;   // `stty -a` inside the pane after the program ended
};

std::string ShellQuote(const std::string& word);

}  // namespace kit_test
