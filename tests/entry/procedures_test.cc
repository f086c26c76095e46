// Range checks with their message, validation, pre-edit and function-key
// procedures, GET levels and the nesting halt.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/entry/entry_fixture.h"

namespace entry_test {
namespace {

// The screen seen while the range message waited for its key: the last
// snapshot that shows it.
std::string MessageScreen() {
  for (auto it = Snapshots().rbegin(); it != Snapshots().rend(); ++it) {
    if (it->find("Range = ") != std::string::npos) return *it;
  }
  // An empty result means that no snapshot held the message. Snapshots exist only after
  // WatchScreen has installed the hook, so a caller must do that before READ.
  return "";
}

TEST_F(EntryTest, AValueOutOfRangeShowsTheRangeAndGivesTheRowBack) {
  struct Case { const char* name; std::uint8_t type; int width; const char* lower; const char* upper;
                std::string first, second; const char* message; };
  const Case cases[] = {
      {"byte of width 3", entry::kByte, 3, nullptr, nullptr, "300", "200\r",
       "Range = 0 to 255  Press any key..."},
      {"character with allowed characters", entry::kCharacter, 1, "YN", "", "Q", "Y",
       "Range = YN   Press any key..."},
  };
  for (const Case& c : cases) {
    // The message is shown on row 1, so that row needs text of its own first. Over a blank row, a
    // message that was merely erased would look the same as a row given back.
    entry::WriteAt(1, 1, "The first row of the screen");
    const std::string row_before = console::RowText(1);
    entry::settings.BellCount = 1;
    WatchScreen();
    std::uint8_t byte = 7;
    char ch = 'N';
    // 300 has three digits and fills the byte field, so it is checked without an Enter. The same
    // holds for Q in the character field of width 1.
    Keys(c.first);
    keyboard::PushScriptLater("x");       // the key the message waits for
    keyboard::PushScriptLater(c.second);  // typed after it
    // The byte gets its range 0 to 255 from its type and width. The character has to be given one,
    // and with an empty upper bound the lower string is the set of allowed characters.
    if (c.type == entry::kByte) {
      entry::GET(10, 5, "", &byte, c.type, c.width);
    } else {
      entry::GET(10, 5, "", &ch, c.type, c.width);
      entry::SetRange(c.lower, c.upper);
    }
    // The bell count is a running total over both cases, so only the difference made by READ tells
    // anything.
    const int bells = console::BellsSounded();
    EXPECT_EQ(entry::READ().ExitCode, 0) << c.name;
    const std::string shown = MessageScreen();
    ASSERT_FALSE(shown.empty()) << c.name;
    // The whole row is compared: 18 blanks, the message, and blanks up to column 80. For the byte
    // the message is 34 characters long, which leaves 28 blanks behind it.
    EXPECT_EQ(RowOf(shown, 1), std::string(18, ' ') + c.message +
                                   std::string(80 - 18 - std::string(c.message).size(), ' '))
        << c.name;
    EXPECT_EQ(console::RowText(1), row_before) << c.name << ": the row is given back";
    EXPECT_GT(console::BellsSounded(), bells) << c.name;
    if (c.type == entry::kByte) {
      EXPECT_EQ(byte, 200) << "the second value, typed from the start of the field";
    } else {
      EXPECT_EQ(ch, 'Y');
    }
    // Without this the second case could find the first one's message in the snapshots and pass on
    // it.
    keyboard::SetWaitHook(nullptr);
    Snapshots().clear();
  }
}

TEST_F(EntryTest, RequiredFieldsNeedAValue) {
  std::string s = "   ";
  // The first Enter meets an all-blank field and is refused, leaving the cursor there for the a.
  // The value is stored padded to the width of 3.
  Keys("\r" "a\r");
  entry::GET(1, 1, "", &s, entry::kString, 3);
  entry::SetRequired(true);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(s, "a  ") << "the blank value was refused, the second one taken";
}

int validation_calls = 0;

TEST_F(EntryTest, AValidationProcedureThatLeavesProcValidAtZeroKeepsTheUserInTheField) {
  validation_calls = 0;
  std::string a = "a", b = "b";
  // x fills the field and is refused by the procedure, y replaces it and is accepted, and z fills
  // the second field, which ends the run. That makes two calls of the procedure.
  Keys("x" "y" "z");
  entry::GET(1, 1, "", &a, entry::kString, 1);
  entry::SetValidation([] {
    ++validation_calls;
    EXPECT_EQ(entry::GetLevel(), 2);
    EXPECT_EQ(entry::proc.ProcGetIndex, 1);
    // A failing ASSERT returns from this procedure only, not from the test, so READ would go on
    // with ProcValid as it was.
    ASSERT_NE(entry::proc.ProcEditBuffer, nullptr);
    // The second value is taken.
    entry::proc.ProcValid = *entry::proc.ProcEditBuffer == "y" ? 1 : 0;
  });
  entry::GET(1, 2, "", &b, entry::kString, 1);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(validation_calls, 2);
  EXPECT_EQ(a, "y");
  EXPECT_EQ(b, "z");
  // The edit buffer can be reached only while a procedure runs; after READ the pointer is null
  // again.
  EXPECT_EQ(entry::proc.ProcEditBuffer, nullptr);

  // ProcExitRead ends the run also from a refusing procedure, and the
  // refused value is not stored.
  Keys("x");
  entry::GET(1, 1, "", &a, entry::kString, 1);
  entry::SetValidation([] {
    entry::proc.ProcValid = 0;
    entry::proc.ProcExitRead = 1;
  });
  EXPECT_EQ(entry::READ().ExitCode, 255);
  EXPECT_EQ(a, "y");
}

TEST_F(EntryTest, APreEditProcedureCanSkipAFieldOrEndTheRun) {
  std::string a = "a", b = "b", c = "c";
  // Two keys serve three fields of width 1: x fills the first, the second is passed over before it
  // takes a key, and z lands in the third.
  Keys("xz");
  entry::GET(1, 1, "", &a, entry::kString, 1);
  entry::GET(1, 2, "", &b, entry::kString, 1);
  entry::SetPreEdit([] { entry::proc.ProcNextField = 1; });
  entry::GET(1, 3, "", &c, entry::kString, 1);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(a, "x");
  EXPECT_EQ(b, "b") << "skipped";
  EXPECT_EQ(c, "z");

  Keys("x");
  entry::GET(1, 1, "", &a, entry::kString, 1);
  // This procedure runs before the field takes its first key, so the scripted x never reaches the
  // value. Ending the run here stores the changed buffer, unlike a validation procedure that
  // refuses the value and ends the run.
  entry::SetPreEdit([] {
    (*entry::proc.ProcEditBuffer)[0] = 'p';
    entry::proc.ProcExitRead = 1;
  });
  EXPECT_EQ(entry::READ().ExitCode, 255);
  EXPECT_EQ(a, "p") << "the value is stored when a procedure ends the run";
}

// At namespace scope because the procedures below capture nothing and still need a variable that
// outlives them for their GET.
std::string inner_value;

TEST_F(EntryTest, AProcedureReadsItsOwnFieldsWithoutTouchingTheRunningRead) {
  std::string a = "a", b = "b";
  inner_value = "i";
  // The pre-edit procedure of the first field and F1 each run a READ of
  // their own at level 2.
  auto inner = [] {
    EXPECT_EQ(entry::GetLevel(), 2);
    entry::GET(40, 10, "Inner:", &inner_value, entry::kString, 1);
    // Each level counts its own fields: one here, although the outer level has one or two waiting.
    EXPECT_EQ(entry::GetCount(), 1);
    entry::READ();
  };
  entry::SetFKeyProc(128, inner);
  // The pre-edit procedure's field takes q, then x fills the first outer field. F1 in the second
  // field opens the inner one again, which takes r over q, and y fills the second outer field.
  Keys("q" "x" + Ext(0x3B) + "r" "y");
  entry::GET(1, 1, "", &a, entry::kString, 1);
  entry::SetPreEdit(inner);
  entry::GET(1, 2, "", &b, entry::kString, 1);
  EXPECT_EQ(entry::GetCount(), 2);
  const auto r = entry::READ();
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(a, "x");
  EXPECT_EQ(inner_value, "r");
  EXPECT_EQ(b, "y");
  // Every inner READ has handed its level back, or later GETs would be added to the wrong list.
  EXPECT_EQ(entry::GetLevel(), 1);
}

int fkey_called = 0;

TEST_F(EntryTest, EachFunctionKeyOfEachShiftGroupRunsItsOwnProcedure) {
  struct Case { std::uint8_t scan; int n, group; };
  // The first and the last key of each of the four groups. The expected code is 128 + group * 10 +
  // n - 1, so scan 5Dh, key 10 of group 1, gives 128 + 10 + 9 = 147.
  const Case cases[] = {{0x3B, 1, 0}, {0x44, 10, 0}, {0x54, 1, 1}, {0x5D, 10, 1},
                        {0x5E, 1, 2}, {0x67, 10, 2}, {0x68, 1, 3}, {0x71, 10, 3}};
  // All forty procedures are installed at once, so a key mapped to the wrong slot reports a wrong
  // code instead of doing nothing.
  for (int code = 128; code <= 167; ++code) {
    entry::SetFKeyProc(code, [code] { fkey_called = code; });
  }
  for (const Case& c : cases) {
    // Cleared for each case, so that a key which runs nothing shows as 0 and not as the code of
    // the case before.
    fkey_called = 0;
    std::string a = "a";
    Keys(Ext(c.scan) + "\r");
    entry::GET(1, 1, "", &a, entry::kString, 1);
    entry::READ();
    EXPECT_EQ(fkey_called, 128 + c.group * 10 + c.n - 1) << int{c.scan};
  }
}

TEST_F(EntryTest, AFunctionKeyProcedureMayInstallAnotherForItsOwnKey) {
  // The capture lives in the procedure's own storage, which installing the
  // next procedure for F1 replaces while the first one still runs.
  const std::string mark = "first procedure, with a capture too long to be stored inline";
  // mark is read after the inner SetFKeyProc has replaced this procedure, so the running one must
  // be kept alive until it returns. The first F1 writes f at position 0, the second runs the
  // replacement and writes 2 at position 1.
  entry::SetFKeyProc(128, [mark] {
    entry::SetFKeyProc(128, [] { (*entry::proc.ProcEditBuffer)[1] = '2'; });
    (*entry::proc.ProcEditBuffer)[0] = mark[0];
  });
  std::string a = "    ";
  Keys(Ext(0x3B) + Ext(0x3B) + "\r");
  entry::GET(1, 1, "", &a, entry::kString, 4);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(a, "f2  ");
}

TEST_F(EntryTest, AFunctionKeyInsideAProcedureHaltsWithTheNestingScreen) {
  std::string a = "a";
  // The block runs in a child process, since the halt ends the program. Death tests match what is
  // written to standard error, which is why standard output is sent there. The second F1 is
  // pressed inside the inner field and causes the halt.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);  // the halt screen goes to standard output
        entry::SetFKeyProc(128, [] {
          entry::GET(1, 5, "", &inner_value, entry::kString, 1);
          entry::READ();
        });
        Keys(Ext(0x3B) + Ext(0x3B));
        entry::GET(1, 1, "", &a, entry::kString, 1);
        entry::READ();
      },
      ::testing::ExitedWithCode(220),
      "\a\nProgram halted.\nError # 220 \\(Invalid Parameter\\)\n Cannot nest Validation or FKEY Procs.\n");
}

TEST_F(EntryTest, WithHaltingOffANestedProcedureEndsTheInnerRead) {
  toolkit::shared.HaltOnError = false;
  std::string a = "a";
  inner_value = "i";
  entry::SetFKeyProc(128, [] {
    entry::GET(1, 5, "", &inner_value, entry::kString, 1);
    // The refused second F1 ends this inner READ with 255 instead of stopping the program. The
    // outer READ goes on and takes the z that follows.
    EXPECT_EQ(entry::READ().ExitCode, 255);
  });
  Keys(Ext(0x3B) + Ext(0x3B) + "z");
  entry::GET(1, 1, "", &a, entry::kString, 1);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(a, "z");
  EXPECT_EQ(entry::GetLevel(), 1);
}

int inner_pre_edits = 0;

TEST_F(EntryTest, APreEditProcedureInsideAProcedureIsNestedToo) {
  // A pre-edit procedure runs one GET level up like the others, so on a
  // field read inside a procedure it would be level 3.
  toolkit::shared.HaltOnError = false;
  inner_pre_edits = 0;
  inner_value = "i";
  entry::SetFKeyProc(128, [] {
    entry::GET(1, 5, "", &inner_value, entry::kString, 1);
    // The procedure would run as soon as the inner field is entered, so the inner READ ends
    // without taking a key. That leaves z for the outer field, and a single F1 is enough to cause
    // the nesting.
    entry::SetPreEdit([] { ++inner_pre_edits; });
    EXPECT_EQ(entry::READ().ExitCode, 255);
  });
  std::string a = "a";
  Keys(Ext(0x3B) + "z");
  entry::GET(1, 1, "", &a, entry::kString, 1);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(inner_pre_edits, 0);
  EXPECT_EQ(inner_value, "i");
  EXPECT_EQ(a, "z");
  EXPECT_EQ(entry::GetLevel(), 1);
}

}  // namespace
}  // namespace entry_test
