// The run-time's end of a program: exit chain, halt, I/O error report, break.
//
// The chain runs from three places: the std::atexit hook (return from main,
// exit()), Halt(), and the handler of the catchable fatal signals. Each
// procedure is taken off the chain before it runs, so it runs once even when
// the chain is entered again from inside a procedure (a Halt, a signal).
#include "platform/runtime.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace platform {

namespace {

// The signals that end a program and can be caught. SIGINT is among them
// unless the program ignores break.
constexpr std::array<int, 8> kFatalSignals = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                              SIGABRT, SIGFPE, SIGBUS,  SIGILL};

// Module state of the run-time's end.
struct RuntimeState {
  std::vector<std::function<void()>> exit_procs;  // in the order added; run from the back
  bool atexit_hooked = false;       // std::atexit(OnExit) done
  bool signals_hooked = false;      // handlers of kFatalSignals (and SIGINT) installed
  bool break_ignored = false;       // IgnoreBreak: SIGINT is SIG_IGN
  bool in_atexit = false;           // the chain runs from exit(): Halt must not call exit again
};

RuntimeState& State() {
  static RuntimeState state;
  return state;
}

void OnExit() {
  State().in_atexit = true;
  RunExitProcs();
}

// A fatal signal: run the chain, then end by the same signal with its
// default action, so that the parent sees how the program ended. The
// handler runs with every fatal signal blocked; SA_RESETHAND makes a
// repeated signal take the default action at once.
void OnFatalSignal(int sig) {
  RunExitProcs();
  std::fflush(nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
  // A signal that was ignored by default would come back here; end anyway.
  ::_exit(128 + sig);
}

// A deferred signal, 0 when none came.
volatile sig_atomic_t pending_end = 0;

void OnDeferredSignal(int sig) {
  if (pending_end != 0) OnFatalSignal(sig);  // a second one: at once
  pending_end = sig;
}

void HookSignal(int sig) {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kFatalSignals) sigaddset(&sa.sa_mask, s);
  sigaddset(&sa.sa_mask, SIGINT);
  sa.sa_flags = SA_RESETHAND;
  ::sigaction(sig, &sa, nullptr);
}

void HookEnds() {
  RuntimeState& s = State();
  if (!s.atexit_hooked) {
    std::atexit(OnExit);
    s.atexit_hooked = true;
  }
  if (!s.signals_hooked) {
    for (int sig : kFatalSignals) HookSignal(sig);
    if (!s.break_ignored) HookSignal(SIGINT);
    s.signals_hooked = true;
  }
}

}  // namespace

void AddExitProc(std::function<void()> proc) {
  HookEnds();
  State().exit_procs.push_back(std::move(proc));
}

void RunExitProcs() {
  RuntimeState& s = State();
  while (!s.exit_procs.empty()) {
    std::function<void()> proc = std::move(s.exit_procs.back());
    s.exit_procs.pop_back();
    if (proc) proc();
  }
}

void Halt(int code) {
  RunExitProcs();
  if (State().in_atexit) {
    // Already inside exit(): calling it again is not allowed.
    std::fflush(nullptr);
    ::_exit(code);
  }
  std::exit(code);
}

void RuntimeError(int code, std::string_view what, std::string_view file_name) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + std::string(what);
  if (!file_name.empty()) line += " (" + std::string(file_name) + ")";
  line += "\n";
  // Texts are code page 437; a terminal shows them as UTF-8.
  if (::isatty(STDERR_FILENO) == 1) line = Cp437ToUtf8(line);
  std::fflush(stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  Halt(code);
}

void DeferEndSignals() {
  HookEnds();
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
    if (sig == SIGINT && State().break_ignored) continue;
    struct sigaction sa {};
    sa.sa_handler = OnDeferredSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait for a key comes back to look
    ::sigaction(sig, &sa, nullptr);
  }
}

void EndIfSignalled() {
  if (pending_end != 0) Halt(128 + pending_end);
}

void IgnoreBreak() {
  RuntimeState& s = State();
  s.break_ignored = true;
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, nullptr);
}

}  // namespace platform
