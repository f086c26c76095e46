// tabidx browse with an index open, in tmux at 80 x 25, ended by SIGKILL or
// SIGHUP at random moments during appends and edits. Afterwards every
// change that was shown is in the table, the header counts exactly the
// records in the file, and the index matches the table exactly (checked by
// an independent walk of its tree) or is reported at opening. A hang-up
// ends the program as Esc would, with exit status 128 + 1.
//
// Runs: KIT_CRASH_RUNS (default 8, so that the test costs seconds; a few
// hundred for a thorough run).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/index_check.h"
#include "tests/support/run.h"

namespace {

std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return v;
}
std::uint32_t Get16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b.at(at)) + 256u * static_cast<unsigned char>(b.at(at + 1));
}

// NAME C(12) "Name<i>", COUNT N(4) i.
std::string Table(int count) {
  std::string h = kit_test::DbfHeader(static_cast<std::uint32_t>(count), {{"NAME", 'C', 12}, {"COUNT", 'N', 4}});
  for (int i = 1; i <= count; ++i) {
    char rec[32];
    std::snprintf(rec, sizeof rec, " %-12s%4d", ("Name" + std::to_string(i)).c_str(), i);
    h += rec;
  }
  return h + "\x1A";
}

int Runs() {
  const char* env = std::getenv("KIT_CRASH_RUNS");
  const int n = env != nullptr ? std::atoi(env) : 0;
  return n > 0 ? n : 8;
}

TEST(BrowseCrashTest, KillsAndHangUpsDuringAppendsAndEdits) {
  const std::string tabidx = kit_test::BinPath("tabidx");
  std::mt19937 random(20261231);
  int killed = 0, hung_up = 0, exact = 0, reported = 0, changes_shown = 0;
  for (int run = 0; run < Runs(); ++run) {
    kit_test::ScratchDir dir;
    dir.WriteFile("CUST.DBF", Table(8));
    kit_test::RunOptions o;
    o.cwd = dir.path();
    ASSERT_EQ(kit_test::Run(tabidx, {"build", "cust", "byname", "name"}, o).exit_code, 0);
    kit_test::TmuxSession tmux("echo $$ > PID.TXT; exec " + kit_test::ShellQuote(tabidx) + " browse cust byname name",
                               dir.path());
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Rec:1/8", 20000)) << tmux.Capture();
    const int pid = std::atoi(dir.ReadFile("PID.TXT").c_str());
    ASSERT_GT(pid, 0);

    // Appends and edits, each waited for until it is shown; the last one
    // perhaps not.
    // The names shown and still standing (an edit replaces the name of the
    // record first in key order, which may be one added before).
    std::vector<std::string> shown;
    std::string first = "Name1";
    std::string pending_edit;  // a last edit not waited for: it may have replaced `first`
    const int steps = 1 + static_cast<int>(random() % 3);
    int count = 8;
    for (int s = 0; s < steps; ++s) {
      std::string name = "Add" + std::to_string(run) + "x" + std::to_string(s);
      const bool last = s == steps - 1;
      const bool append = random() % 2 == 0;
      if (append) {
        tmux.SendKeys("F3");
        ASSERT_TRUE(tmux.WaitFor("Proceed to append record?")) << tmux.Capture();
        tmux.SendKeys("Y");
        ASSERT_TRUE(tmux.WaitFor("/" + std::to_string(count + 1))) << tmux.Capture();
        tmux.SendLiteral(name);
        tmux.SendKeys("Enter");
        ++count;
      } else {
        // The first record in key order gets a key that sorts first.
        tmux.SendKeys("Home Left Left F2 Home C-y");
        name = "A" + name;
        tmux.SendLiteral(name);
        tmux.SendKeys("Enter");
      }
      if (append) tmux.SendKeys("Enter");  // COUNT as it is: the record's last cell
      if (last && random() % 3 == 0) {  // killed while it may be going on
        if (!append) pending_edit = name;
        break;
      }
      // Shown as done: BROWSE is back between commands (F5 asks for a
      // record number, Enter stays), with the new text in the grid.
      tmux.SendKeys("F5");
      ASSERT_TRUE(tmux.WaitFor("Go to record", 20000)) << tmux.Capture();
      tmux.SendKeys("Enter");
      ASSERT_TRUE(tmux.WaitFor(name, 20000)) << tmux.Capture();
      if (!append) std::erase(shown, first);
      if (!append || name < first) first = name;
      shown.push_back(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    const bool hang_up = random() % 2 == 0;
    ::kill(pid, hang_up ? SIGHUP : SIGKILL);
    const int code = tmux.WaitExit(10000);
    if (hang_up) {
      ++hung_up;
      EXPECT_EQ(code, 128 + SIGHUP) << "run " << run;
    } else {
      ++killed;
      EXPECT_EQ(code, 128 + SIGKILL) << "run " << run;
    }
    changes_shown += static_cast<int>(shown.size());

    const std::string dbf = dir.ReadFile("CUST.DBF");
    const std::size_t hl = Get16(dbf, 8), rl = Get16(dbf, 10), records = Get32(dbf, 4);
    ASSERT_GE(dbf.size(), hl + records * rl) << "run " << run << ": the header counts records not there";
    EXPECT_LE(dbf.size(), hl + records * rl + 1 + rl) << "run " << run << ": records behind the count";
    for (const std::string& name : shown) {
      if (name == first && !pending_edit.empty() && dbf.find(pending_edit) != std::string::npos) continue;
      EXPECT_NE(dbf.find(name), std::string::npos) << "run " << run << ": " << name << " was shown but is lost (" << (hang_up ? "SIGHUP" : "SIGKILL") << ", exit " << code << ")\n" << dbf.substr(hl);
    }
    const std::string why = kit_test::CheckIndexAgainstTable(dbf, dir.ReadFile("byname.IND"), 1, 12);
    if (why.empty()) {
      ++exact;
      continue;
    }
    // Not exact: opening must say so, never browse in silence.
    ++reported;
    kit_test::TmuxSession again(kit_test::ShellQuote(tabidx) + " browse cust byname name", dir.path());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.WaitFor("Error # 222")) << "run " << run << ": " << why << "\n" << again.Capture();
    again.SendKeys("Escape");
    again.WaitExit();
  }
  std::printf("tabidx browse ended at random: %d SIGKILLs, %d SIGHUPs, %d changes shown before, all in the table; "
              "index exact %d times, reported at opening %d times\n",
              killed, hung_up, changes_shown, exact, reported);
}

}  // namespace
