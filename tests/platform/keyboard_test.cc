// The keyboard: the decoder of terminal bytes, the scripted source, and keys
// typed into console_demo in tmux.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <regex>
#include <string>

#include "tests/support/run.h"

namespace {

namespace kbd = platform::keyboard;

using namespace std::string_literals;

// An extended key as ReadKey gives it.
std::string Ext(std::uint8_t scan) { return "\0"s + static_cast<char>(scan); }

struct DecodeCase {
  const char* name;
  std::string bytes;  // what the terminal sends
  std::string bios;   // what the decoder gives, after the Esc time-out
};

const DecodeCase kDecodeCases[] = {
    // Plain keys and controls.
    {"letters", "aZ9 ~", "aZ9 ~"},
    {"enter", "\r", "\r"},
    {"tab", "\t", "\t"},
    {"ctrl-a", "\x01", "\x01"},
    {"backspace 127", "\x7f", "\b"},
    {"backspace 8", "\b", "\b"},
    {"ctrl-@ is extended", "\0"s, Ext(0x03)},
    {"lone esc", "\x1b", "\x1b"},
    {"esc esc", "\x1b\x1b", "\x1b\x1b"},
    // Cursor keys, CSI and SS3 forms.
    {"up csi", "\x1b[A", Ext(0x48)},
    {"down csi", "\x1b[B", Ext(0x50)},
    {"right csi", "\x1b[C", Ext(0x4D)},
    {"left csi", "\x1b[D", Ext(0x4B)},
    {"up ss3", "\x1bOA", Ext(0x48)},
    {"down ss3", "\x1bOB", Ext(0x50)},
    {"right ss3", "\x1bOC", Ext(0x4D)},
    {"left ss3", "\x1bOD", Ext(0x4B)},
    {"shift-up", "\x1b[1;2A", Ext(0x48)},
    {"ctrl-right", "\x1b[1;5C", Ext(0x74)},
    {"ctrl-left", "\x1b[1;5D", Ext(0x73)},
    {"alt-up", "\x1b[1;3A", Ext(0x98)},
    // Home and End in every form.
    {"home 1~", "\x1b[1~", Ext(0x47)},
    {"home 7~", "\x1b[7~", Ext(0x47)},
    {"home H", "\x1b[H", Ext(0x47)},
    {"home ss3", "\x1bOH", Ext(0x47)},
    {"end 4~", "\x1b[4~", Ext(0x4F)},
    {"end 8~", "\x1b[8~", Ext(0x4F)},
    {"end F", "\x1b[F", Ext(0x4F)},
    {"end ss3", "\x1bOF", Ext(0x4F)},
    {"ctrl-home", "\x1b[1;5H", Ext(0x77)},
    {"ctrl-end", "\x1b[1;5F", Ext(0x75)},
    {"ctrl-end tilde", "\x1b[4;5~", Ext(0x75)},
    // Editing and paging keys.
    {"ins", "\x1b[2~", Ext(0x52)},
    {"del", "\x1b[3~", Ext(0x53)},
    {"pgup", "\x1b[5~", Ext(0x49)},
    {"pgdn", "\x1b[6~", Ext(0x51)},
    {"ctrl-pgup", "\x1b[5;5~", Ext(0x84)},
    {"ctrl-pgdn", "\x1b[6;5~", Ext(0x76)},
    {"shift-tab", "\x1b[Z", Ext(0x0F)},
    // Function keys.
    {"f1 ss3", "\x1bOP", Ext(0x3B)},
    {"f2 ss3", "\x1bOQ", Ext(0x3C)},
    {"f3 ss3", "\x1bOR", Ext(0x3D)},
    {"f4 ss3", "\x1bOS", Ext(0x3E)},
    {"f1 11~", "\x1b[11~", Ext(0x3B)},
    {"f4 14~", "\x1b[14~", Ext(0x3E)},
    {"f5", "\x1b[15~", Ext(0x3F)},
    {"f6", "\x1b[17~", Ext(0x40)},
    {"f9", "\x1b[20~", Ext(0x43)},
    {"f10", "\x1b[21~", Ext(0x44)},
    {"f11", "\x1b[23~", Ext(0x85)},
    {"f12", "\x1b[24~", Ext(0x86)},
    {"linux f1", "\x1b[[A", Ext(0x3B)},
    {"linux f5", "\x1b[[E", Ext(0x3F)},
    {"shift-f1", "\x1b[1;2P", Ext(0x54)},
    {"ctrl-f1", "\x1b[1;5P", Ext(0x5E)},
    {"alt-f1", "\x1b[1;3P", Ext(0x68)},
    {"shift-f1 old ss3", "\x1bO2P", Ext(0x54)},
    {"shift-f5", "\x1b[15;2~", Ext(0x58)},
    {"ctrl-f10", "\x1b[21;5~", Ext(0x67)},
    {"alt-f10", "\x1b[21;3~", Ext(0x71)},
    {"shift-f10", "\x1b[21;2~", Ext(0x5D)},
    {"ctrl-f12", "\x1b[24;5~", Ext(0x8A)},
    {"ctrl-alt-f1 counts as alt", "\x1b[1;7P", Ext(0x68)},
    // Alt with a letter or digit.
    {"alt-x", "\x1bx", Ext(0x2D)},
    {"alt-X", "\x1bX", Ext(0x2D)},
    {"alt-a", "\x1b" "a", Ext(0x1E)},
    {"alt-1", "\x1b" "1", Ext(0x78)},
    {"alt-0", "\x1b" "0", Ext(0x81)},
    // Typed characters in UTF-8 become code page 437.
    {"e acute", "\xc3\xa9", "\x82"},
    {"umlauts", "\xc3\xa4\xc3\xb6\xc3\xbc", "\x84\x94\x81"},
    {"pound", "\xc2\xa3", "\x9c"},
    {"box char", "\xe2\x95\x94", "\xc9"},
    {"greek beta as sharp s", "\xc3\x9f", "\xe1"},
    {"no cp437 form: euro", "\xe2\x82\xac", ""},
    {"no cp437 form: emoji", "\xf0\x9f\x98\x80", ""},
    {"glyph of a control byte is no key", "\xe2\x98\xba", ""},
    {"house glyph is no Del", "\xe2\x8c\x82", ""},
    // Broken UTF-8: the broken bytes vanish, what follows survives.
    {"stray continuation", "\x80\xbf" "a", "a"},
    {"cut lead", "\xc3" "a", "a"},
    {"overlong", "\xc0\xaf\xe0\x80\xaf" "b", "b"},
    {"surrogate", "\xed\xa0\x80" "c", "c"},
    {"beyond unicode", "\xf4\x90\x80\x80" "d", "d"},
    {"invalid lead", "\xff\xfe" "e", "e"},
    {"pending utf8 cut by flush", "\xe2\x95", ""},
    // Unknown sequences are dropped whole.
    {"unknown tilde", "\x1b[99~" "z", "z"},
    {"unknown final", "\x1b[5n" "z", "z"},
    {"private params", "\x1b[?1;2c" "z", "z"},
    {"mouse sgr", "\x1b[<0;10;5M" "z", "z"},
    {"focus in", "\x1b[I" "z", "z"},
    {"three params", "\x1b[27;5;9~" "z", "z"},
    {"intermediate", "\x1b[2 q" "z", "z"},
    {"bad modifier", "\x1b[1;99A" "z", "z"},
    {"bad first param", "\x1b[7A" "z", "z"},
    {"four digits", "\x1b[1000~" "z", "z"},
    {"csi f1 without modifier", "\x1b[P" "z", "z"},
    {"unknown ss3", "\x1bOZ" "z", "z"},
    {"unknown linux", "\x1b[[Z" "z", "z"},
    {"alt punctuation", "\x1b;" "z", "z"},
    {"alt control", "\x1b\x01" "z", "z"},
    {"sequence broken by a control", "\x1b[1\r", "\r"},
    {"sequence broken by esc", "\x1b[1\x1b[A", Ext(0x48)},
    {"incomplete csi cut by flush", "\x1b[1;", ""},
    {"incomplete ss3 cut by flush", "\x1bO", ""},
    {"keypad enter", "\x1bOM", "\r"},
    {"keypad digit", "\x1bOr", "2"},
    // Several keys in one read.
    {"mixed", "a\x1b[A\xc3\xa9\x1b[21~b", "a" + Ext(0x48) + "\x82" + Ext(0x44) + "b"},
};

TEST(KeyboardDecoder, SequencesBecomeBiosBytes) {
  for (const DecodeCase& c : kDecodeCases) {
    kbd::Decoder d;
    std::string got = d.Feed(c.bytes);
    got += d.Flush();
    EXPECT_EQ(got, c.bios) << c.name;
    EXPECT_FALSE(d.pending()) << c.name;
  }
}

TEST(KeyboardDecoder, SequencesSplitAcrossReadsDecodeTheSame) {
  for (const DecodeCase& c : kDecodeCases) {
    // Every split point, and one byte at a time.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      kbd::Decoder d;
      std::string got = d.Feed(c.bytes.substr(0, cut));
      got += d.Feed(c.bytes.substr(cut));
      got += d.Flush();
      EXPECT_EQ(got, c.bios) << c.name << " cut at " << cut;
    }
    kbd::Decoder d;
    std::string got;
    for (char b : c.bytes) got += d.Feed(std::string(1, b));
    got += d.Flush();
    EXPECT_EQ(got, c.bios) << c.name << " byte by byte";
  }
}

TEST(KeyboardDecoder, LoneEscWaitsForTheTimeOut) {
  kbd::Decoder d;
  EXPECT_EQ(d.Feed("\x1b"), "");
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.Flush(), "\x1b");
  EXPECT_FALSE(d.pending());
  // After the time-out the next bytes are keys of their own.
  EXPECT_EQ(d.Feed("[A"), "[A");
  EXPECT_EQ(d.Flush(), "");
}

TEST(KeyboardDecoder, EndlessSequenceIsDroppedWhole) {
  kbd::Decoder d;
  std::string got = d.Feed("\x1b[");
  for (int i = 0; i < 200; ++i) got += d.Feed("1;1;1;1;1;");
  EXPECT_TRUE(d.pending());
  got += d.Feed("~q");
  EXPECT_EQ(got, "q");
  // The same with an SS3 start.
  got = d.Feed("\x1bO" + std::string(500, '5') + "Pw");
  EXPECT_EQ(got, "w");
}

// Whatever the bytes, an extended key is always 0 and one scan code, and
// the decoder holds no more than one sequence.
TEST(KeyboardDecoder, HostileBytesGiveWellFormedKeys) {
  std::mt19937 random(12345);
  const std::string alphabet = "\x1b[O;0123456789~ABCDHFPQRSZxq\x7f\x80\xc3\xa9\xe2\x95\xf0\x00"s;
  for (int round = 0; round < 2000; ++round) {
    kbd::Decoder d;
    std::string out;
    const int reads = 1 + static_cast<int>(random() % 5);
    for (int r = 0; r < reads; ++r) {
      std::string chunk;
      const int n = static_cast<int>(random() % 12);
      for (int i = 0; i < n; ++i) {
        chunk += (random() % 4 == 0) ? static_cast<char>(random() % 256)
                                     : alphabet[random() % alphabet.size()];
      }
      out += d.Feed(chunk);
    }
    out += d.Flush();
    EXPECT_FALSE(d.pending());
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] != '\0') continue;
      ASSERT_LT(i + 1, out.size()) << "round " << round << ": a 0 without a scan code";
      EXPECT_NE(out[i + 1], '\0') << "round " << round;
      ++i;
    }
  }
}

TEST(KeyboardScript, KeysComeInOrderThenEsc) {
  kbd::UseScript("a" + Ext(0x48) + "\r");
  EXPECT_FALSE(kbd::UsingTerminal());
  EXPECT_TRUE(kbd::KeyPressed());
  EXPECT_EQ(kbd::ReadKey(), 'a');
  EXPECT_EQ(kbd::ReadKey(), 0);
  EXPECT_EQ(kbd::ReadKey(), 0x48);
  kbd::PushScript("b");
  EXPECT_EQ(kbd::ReadKey(), '\r');
  EXPECT_TRUE(kbd::KeyPressed());
  EXPECT_EQ(kbd::ReadKey(), 'b');
  // The script ran out: nothing waits, Esc comes at once.
  EXPECT_FALSE(kbd::KeyPressed());
  EXPECT_EQ(kbd::ReadKey(), 27);
  EXPECT_EQ(kbd::ReadKey(), 27);
  kbd::PushScript("c");
  EXPECT_EQ(kbd::ReadKey(), 'c');
  // UseScript replaces what was left.
  kbd::UseScript("xy");
  kbd::UseScript("z");
  EXPECT_EQ(kbd::ReadKey(), 'z');
  EXPECT_FALSE(kbd::KeyPressed());
}

TEST(KeyboardScript, NoSourceGivesEscAtOnce) {
  kbd::UseScript("abc");
  kbd::UseNone();
  EXPECT_FALSE(kbd::KeyPressed());
  EXPECT_EQ(kbd::ReadKey(), 27);
  kbd::PushScript("d");  // a script again
  EXPECT_EQ(kbd::ReadKey(), 'd');
  kbd::UseNone();
}

TEST(KeyboardScript, KeysPutBackPeekedDiscardedAndTypedLater) {
  kbd::UseScript("ab");
  EXPECT_EQ(kbd::PeekKey(), 'a');
  EXPECT_EQ(kbd::ReadKey(), 'a');
  kbd::PutBack(Ext(0x3C));  // the key that started an edit, given to the editor
  EXPECT_EQ(kbd::PeekKey(), 0);
  EXPECT_EQ(kbd::ReadKey(), 0);
  EXPECT_EQ(kbd::ReadKey(), 0x3C);
  EXPECT_EQ(kbd::ReadKey(), 'b');
  kbd::PutBack("x");  // into an empty queue
  EXPECT_EQ(kbd::ReadKey(), 'x');
  EXPECT_EQ(kbd::PeekKey(), -1);

  // A discard takes what waits, both bytes of an extended key with it, and
  // leaves what is typed later.
  kbd::UseScript("c" + Ext(0x48) + "d");
  kbd::PushScriptLater("e");
  EXPECT_TRUE(kbd::KeysCanCome());
  kbd::DiscardKeys();
  EXPECT_TRUE(kbd::WaitForKey(std::chrono::steady_clock::now()));
  EXPECT_EQ(kbd::ReadKey(), 'e');
  EXPECT_FALSE(kbd::KeysCanCome());
  // A script never waits for what it does not hold.
  EXPECT_FALSE(kbd::WaitForKey(std::chrono::steady_clock::now() + std::chrono::hours(24)));
  kbd::UseNone();
  EXPECT_FALSE(kbd::KeysCanCome());
}

// ---------------------------------------------------------------------------
// Keys typed into a terminal, through tmux.

struct TypedKey {
  const char* keys;     // tmux key names
  const char* literal;  // or literal text (UTF-8, or raw bytes)
  const char* shown;    // the BIOS bytes console_demo shows for it
};

const TypedKey kTypedKeys[] = {
    {"Up", nullptr, "00 48"},       {"Down", nullptr, "00 50"},     {"Left", nullptr, "00 4B"},
    {"Right", nullptr, "00 4D"},    {"Home", nullptr, "00 47"},     {"End", nullptr, "00 4F"},
    {"PPage", nullptr, "00 49"},    {"NPage", nullptr, "00 51"},    {"IC", nullptr, "00 52"},
    {"DC", nullptr, "00 53"},       {"F1", nullptr, "00 3B"},       {"F5", nullptr, "00 3F"},
    {"F10", nullptr, "00 44"},      {"F12", nullptr, "00 86"},      {"S-F1", nullptr, "00 54"},
    {"C-F1", nullptr, "00 5E"},     {"M-F2", nullptr, "00 69"},     {"C-Right", nullptr, "00 74"},
    {"C-Left", nullptr, "00 73"},   {"C-End", nullptr, "00 75"},    {"C-Home", nullptr, "00 77"},
    {"C-PPage", nullptr, "00 84"},  {"C-NPage", nullptr, "00 76"},  {"M-x", nullptr, "00 2D"},
    {"Escape", nullptr, "1B"},      {"BSpace", nullptr, "08"},      {"Enter", nullptr, "0D"},
    {"C-a", nullptr, "01"},         {"C-c", nullptr, "03"},         {"Tab", nullptr, "09"},
    {nullptr, "\u00e9", "82"},      {nullptr, "A", "41"},
};

void TypeKeys(kit_test::TmuxSession& tmux) {
  int n = 0;
  for (const TypedKey& k : kTypedKeys) {
    ++n;
    if (k.keys != nullptr) {
      tmux.SendKeys(k.keys);
    } else {
      tmux.SendLiteral(k.literal);
    }
    const std::string want = std::to_string(n) + ": " + k.shown;
    // Each key is awaited before the next one is sent, so that a lone Esc
    // stays alone.
    EXPECT_TRUE(tmux.WaitFor(want))
        << (k.keys != nullptr ? k.keys : k.literal) << "\n" << tmux.Capture();
  }
  // A character without a code page 437 form, and an unknown sequence, give
  // no key: the next key read is the z after them.
  tmux.SendLiteral("\u20ac");
  tmux.SendLiteral("\x1b[99~z");
  const std::string want = std::to_string(++n) + ": 7A";
  EXPECT_TRUE(tmux.WaitFor(want)) << tmux.Capture();
  tmux.SendKeys("q");
}

bool NormalMode(const std::string& stty) {
  return std::regex_search(stty, std::regex("(^|\\s)icanon(\\s|$)")) &&
         std::regex_search(stty, std::regex("(^|\\s)echo(\\s|$)"));
}

TEST(KeyboardTerminal, FullScreenProgramReadsBiosCodes) {
  kit_test::ScratchDir dir;
  kit_test::TmuxSession tmux(kit_test::ShellQuote(kit_test::BinPath("console_demo")) + " keys",
                             dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Keys read")) << tmux.Capture();
  TypeKeys(tmux);
  EXPECT_EQ(tmux.WaitExit(), 0);
  const std::string stty = tmux.SttyAfterExit();
  EXPECT_TRUE(NormalMode(stty)) << stty;
}

// A program that is not full-screen reads keys from the terminal while its
// output goes on as lines; nothing typed is echoed.
TEST(KeyboardTerminal, LineProgramReadsKeysFromTheTerminal) {
  kit_test::ScratchDir dir;
  kit_test::TmuxSession tmux(kit_test::ShellQuote(kit_test::BinPath("console_demo")) + " lines",
                             dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("ready")) << tmux.Capture();
  TypeKeys(tmux);
  EXPECT_EQ(tmux.WaitExit(), 0);
  // Only the program's own lines are on the screen: no key was echoed.
  const std::string screen = tmux.Capture();
  EXPECT_TRUE(std::regex_search(screen, std::regex("\n34: 71\ndemo ended\n*$"))) << screen;
  const std::regex own_line("([0-9]+: [0-9A-F]{2}( [0-9A-F]{2})?|ready|demo ended|)");
  std::size_t start = 0;
  while (start <= screen.size()) {
    const std::size_t end = std::min(screen.find('\n', start), screen.size());
    const std::string line = screen.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(line, own_line)) << "[" << line << "]";
    start = end + 1;
  }
  const std::string stty = tmux.SttyAfterExit();
  EXPECT_TRUE(NormalMode(stty)) << stty;
}

}  // namespace
