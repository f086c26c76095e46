// Wall time of starting a program against starting /bin/true, measured in
// the same run: every command is started `runs` times in each of `rounds`
// rounds, the commands taking turns within a round so that a busy moment of
// the machine falls on all of them alike; the figure of a command is the
// median over the rounds of its mean time per start. Each start has
// standard input and output on /dev/null and must end with exit code 0.
//
//   startup_bench ROUNDS RUNS ANCHOR -- PROGRAM [ARG...] -- PROGRAM ...
//
// Prints one line per program: its time, the anchor's, their ratio, and
// whether the ratio is within the goal of 1.3.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoal = 1.3;

struct Command {
  std::vector<std::string> argv;
  std::vector<double> per_start;  // mean seconds per start, one per round
};

// Starts the command and waits for it.
void RunOnce(const Command& c, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) {
    bench::Die("cannot start " + c.argv[0]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    bench::Die(c.argv[0] + " did not end with exit code 0");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::program = "startup_bench";
  if (argc < 6 || std::string(argv[4]) != "--") {
    std::fprintf(stderr, "usage: startup_bench ROUNDS RUNS ANCHOR -- PROGRAM [ARG...] [-- PROGRAM ...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const int runs = std::atoi(argv[2]);
  if (rounds < 1 || runs < 1) bench::Die("ROUNDS and RUNS must be at least 1");
  std::vector<Command> commands(1);
  commands[0].argv.push_back(argv[3]);
  for (int i = 4; i < argc; ++i) {
    if (std::string(argv[i]) == "--") {
      commands.emplace_back();
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (const Command& c : commands) {
    if (c.argv.empty()) bench::Die("an empty command after --");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  for (Command& c : commands) RunOnce(c, &actions);  // warm the page cache
  for (int r = 0; r < rounds; ++r) {
    for (Command& c : commands) {
      const Clock::time_point t0 = Clock::now();
      for (int i = 0; i < runs; ++i) RunOnce(c, &actions);
      c.per_start.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / runs);
    }
  }
  posix_spawn_file_actions_destroy(&actions);

  const double anchor = bench::Median(commands[0].per_start);
  std::printf("wall time per start, median of %d rounds of %d starts\n", rounds, runs);
  std::printf("%-40s %9s %9s %7s  goal <= %.1f\n", "program", "us", "anchor", "ratio", kGoal);
  std::printf("%-40s %9.1f\n", commands[0].argv[0].c_str(), anchor * 1e6);
  bool all = true;
  for (std::size_t i = 1; i < commands.size(); ++i) {
    const Command& c = commands[i];
    std::string name;
    for (const std::string& a : c.argv) name += (name.empty() ? "" : " ") + a;
    const std::size_t slash = c.argv[0].rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const double t = bench::Median(c.per_start);
    const bool met = t / anchor <= kGoal;
    all = all && met;
    std::printf("%-40s %9.1f %9.1f %7.2f  %s\n", name.c_str(), t * 1e6, anchor * 1e6, t / anchor,
                met ? "met" : "NOT met");
  }
  return all ? 0 : 3;
}
