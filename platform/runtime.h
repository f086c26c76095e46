// The run-time's end of a program: the chain of exit procedures, halting
// with an exit code, the I/O error report and the break handling.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Adds a procedure to the exit chain. Procedures run last-added first, once,
// at every end of the program: return from main or exit(), Halt(), and the
// catchable fatal signals (SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGFPE,
// SIGBUS, SIGILL; SIGINT too unless IgnoreBreak is on). After a signal the
// chain runs and the process ends by that signal.
//
// The hooks (std::atexit and the signal handlers) are installed by the first
// AddExitProc. The chain runs inside the signal handler, so its procedures
// should be short and plain (restore a terminal, write a header, close a
// file); a second fatal signal while they run ends the process at once.
void AddExitProc(std::function<void()> proc);

// Runs the chain now (used by Halt and the signal handlers). Safe to call
// more than once: each procedure runs only once.
void RunExitProcs();

// Ends the program with `code` (its low 8 bits reach the parent) after
// running the exit chain. Called from inside an exit procedure it finishes
// the rest of the chain and ends with the new code.
[[noreturn]] void Halt(int code);

// The run-time's I/O error report: writes "Runtime error N: <what> (<file>)"
// to standard error and halts with N. With an empty file name the part in
// parentheses is left out. On a terminal the line is shown as UTF-8.
[[noreturn]] void RuntimeError(int code, std::string_view what, std::string_view file_name);

// For full-screen programs: SIGHUP, SIGTERM and SIGINT (unless IgnoreBreak
// is on) no longer end the program where it stands. The signal is noted,
// and the program ends at its next wait for a key (EndIfSignalled, which
// the keyboard calls), where it stands between commands as it does when
// the user ends it with Esc: the exit chain closes its tables and indexes
// and gives the terminal back, and the exit status is 128 + the signal's
// number. A second such signal before then ends it at once, as before.
void DeferEndSignals();
// Ends the program (Halt(128 + signal)) when a deferred signal came.
void EndIfSignalled();

// Ctrl-Break / Ctrl-C (SIGINT) no longer end the program. The SIGINT
// disposition is inherited by programs it starts with RunProgram only as
// the default (RunProgram resets it).
void IgnoreBreak();

}  // namespace platform
