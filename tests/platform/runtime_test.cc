// The exit chain, Halt, the I/O error report and break handling, each seen
// from outside: the program runs in a forked child, its exit procedures leave
// marks in a pipe, and the parent reads the marks and how the child ended.
#include "platform/runtime.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

struct Ending {
  std::string marks;  // what the exit procedures wrote, in order
  std::string err;    // the child's standard error
  int exit_code = -1; // when it exited
  int signal = 0;     // when a signal ended it
};

// The marks pipe of the current child.
int g_marks = -1;

void Mark(const char* text) {
  const std::string s(text);
  if (::write(g_marks, s.data(), s.size()) < 0) ::_exit(99);
}

std::function<void()> MarkProc(const char* text) {
  return [text] { Mark(text); };
}

// Runs `body` in a child process. `ready` is called in the parent after the
// child wrote "R" as its first mark, for tests that act on a running child.
Ending RunChild(const std::function<void()>& body, const std::function<void(pid_t)>& ready = {}) {
  int marks[2], err[2];
  if (::pipe(marks) != 0 || ::pipe(err) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(marks[0]);
    ::close(err[0]);
    ::dup2(err[1], STDERR_FILENO);
    g_marks = marks[1];
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    body();
    std::exit(0);  // as a return from main
  }
  ::close(marks[1]);
  ::close(err[1]);
  Ending e;
  bool readied = !ready;
  for (int open = 2; open > 0;) {
    pollfd fds[2] = {{marks[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (::poll(fds, 2, 10000) <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[256];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        (i == 0 ? marks[0] : err[0]) = -1;
        --open;
        continue;
      }
      (i == 0 ? e.marks : e.err).append(buf, static_cast<std::size_t>(n));
    }
    if (!readied && !e.marks.empty() && e.marks[0] == 'R') {
      readied = true;
      ready(pid);
    }
  }
  if (marks[0] >= 0) ::close(marks[0]);
  if (err[0] >= 0) ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) e.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

void AddABC() {
  platform::AddExitProc(MarkProc("A"));
  platform::AddExitProc(MarkProc("B"));
  platform::AddExitProc(MarkProc("C"));
}

TEST(ExitChain, RunsLastAddedFirstOnceAtNormalEndAndHalt) {
  Ending e = RunChild([] { AddABC(); });
  EXPECT_EQ(e.marks, "CBA");
  EXPECT_EQ(e.exit_code, 0);

  e = RunChild([] {
    AddABC();
    std::exit(4);
  });
  EXPECT_EQ(e.marks, "CBA");
  EXPECT_EQ(e.exit_code, 4);

  e = RunChild([] {
    AddABC();
    platform::Halt(7);
  });
  EXPECT_EQ(e.marks, "CBA");  // not again from the exit() inside Halt
  EXPECT_EQ(e.exit_code, 7);

  e = RunChild([] {
    AddABC();
    platform::RunExitProcs();
    platform::RunExitProcs();
    Mark("-");
  });
  EXPECT_EQ(e.marks, "CBA-");
}

TEST(ExitChain, ProceduresMayAddProceduresAndHalt) {
  // A procedure added while the chain runs runs next; a Halt inside a
  // procedure finishes the chain and sets the exit code.
  Ending e = RunChild([] {
    platform::AddExitProc(MarkProc("A"));
    platform::AddExitProc([] {
      Mark("B");
      platform::AddExitProc(MarkProc("b"));
    });
    platform::AddExitProc([] {
      Mark("C");
      platform::Halt(9);
    });
    std::exit(0);
  });
  EXPECT_EQ(e.marks, "CBbA");
  EXPECT_EQ(e.exit_code, 9);
}

TEST(ExitChain, CatchableFatalSignalsRunTheChainThenEndByTheSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) {
    Ending e = RunChild([sig] {
      AddABC();
      ::raise(sig);
      Mark("survived");
    });
    EXPECT_EQ(e.marks, "CBA") << strsignal(sig);
    EXPECT_EQ(e.signal, sig) << strsignal(sig);
  }
  Ending e = RunChild([] {
    AddABC();
    std::abort();
  });
  EXPECT_EQ(e.marks, "CBA");
  EXPECT_EQ(e.signal, SIGABRT);
}

TEST(ExitChain, SigtermFromAnotherProcessRunsTheChain) {
  Ending e = RunChild(
      [] {
        AddABC();
        Mark("R");
        for (;;) ::pause();
      },
      [](pid_t pid) { ::kill(pid, SIGTERM); });
  EXPECT_EQ(e.marks, "RCBA");
  EXPECT_EQ(e.signal, SIGTERM);
}

TEST(ExitChain, ASignalDuringTheChainEndsTheProgram) {
  // A procedure that crashes while the chain runs for SIGTERM: the program
  // still ends (by the crash), it does not hang or loop.
  Ending e = RunChild([] {
    platform::AddExitProc(MarkProc("A"));
    platform::AddExitProc([] {
      Mark("B");
      ::raise(SIGSEGV);
    });
    ::raise(SIGTERM);
  });
  EXPECT_EQ(e.marks.substr(0, 1), "B");
  EXPECT_NE(e.signal, 0);
}

TEST(IgnoreBreak, CtrlCNoLongerEndsTheProgram) {
  Ending e = RunChild([] {
    platform::IgnoreBreak();
    AddABC();
    ::raise(SIGINT);
    Mark("-");
  });
  EXPECT_EQ(e.marks, "-CBA");
  EXPECT_EQ(e.exit_code, 0);

  // Also when the chain was set up first.
  e = RunChild([] {
    AddABC();
    platform::IgnoreBreak();
    ::raise(SIGINT);
    Mark("-");
  });
  EXPECT_EQ(e.marks, "-CBA");
  EXPECT_EQ(e.exit_code, 0);
}

TEST(RuntimeError, ReportsOnStandardErrorAndEndsWithTheCode) {
  Ending e = RunChild([] {
    AddABC();
    platform::RuntimeError(2, "File not found", "CONFIG.BBS");
  });
  EXPECT_EQ(e.err, "Runtime error 2: File not found (CONFIG.BBS)\n");
  EXPECT_EQ(e.marks, "CBA");
  EXPECT_EQ(e.exit_code, 2);

  e = RunChild([] { platform::RuntimeError(101, "Disk write error", "MESSAGE.BBS"); });
  EXPECT_EQ(e.err, "Runtime error 101: Disk write error (MESSAGE.BBS)\n");
  EXPECT_EQ(e.exit_code, 101);

  // Not a terminal: the name's code page 437 bytes go out unchanged.
  e = RunChild([] { platform::RuntimeError(100, "Disk read error", "GR\x9AN.DBF"); });
  EXPECT_EQ(e.err, "Runtime error 100: Disk read error (GR\x9AN.DBF)\n");
  EXPECT_EQ(e.exit_code, 100);
}

}  // namespace
