// The memo window: the text of the memo under the cursor, read only, in a
// framed window over the grid. Lines end at CR LF, LF, CR or a soft return
// (0x8D, with the LF after it); longer lines are wrapped at the window,
// tabs run to the next multiple of 8. Up and Down scroll a line, PgUp and
// PgDn a window, Home and End go to the start and the end; Esc closes the
// window and the grid is drawn again. A memo that cannot be read shows the
// line that says why.
#include <algorithm>
#include <string>
#include <vector>

#include "browser/state.h"
#include "toolkit/table/memo.h"
#include "toolkit/table/table.h"

namespace browser::internal {

namespace {

constexpr std::uint8_t kFrameAttr = 0x1F;  // white on blue
constexpr std::uint8_t kTextAttr = 0x17;   // grey on blue

// The memo's lines, each cut into pieces of at most `width` characters.
std::vector<std::string> WrapLines(const std::string& text, int width) {
  std::vector<std::string> out;
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  std::string line;
  auto end_line = [&] {
    if (line.empty()) out.emplace_back();
    for (std::size_t i = 0; i < line.size(); i += w) out.push_back(line.substr(i, w));
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == 0x8D) {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_line();
    } else if (c == '\n') {
      end_line();
    } else if (c == '\t') {
      line.append(8 - line.size() % 8, ' ');
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty() || out.empty()) end_line();
  return out;
}

void DrawBox(int top, int bottom, int left, int right, const std::string& title,
             const std::string& foot) {
  const int inner = right - left - 1;
  std::string edge(static_cast<std::size_t>(std::max(inner, 0)), '\xCD');
  WriteAt(top, left, "\xC9" + edge + "\xBB", kFrameAttr);
  WriteAt(bottom, left, "\xC8" + edge + "\xBC", kFrameAttr);
  for (int r = top + 1; r < bottom; ++r) {
    WriteAt(r, left, "\xBA", kFrameAttr);
    WriteAt(r, right, "\xBA", kFrameAttr);
  }
  std::string t(1, ' ');
  t += title.substr(0, static_cast<std::size_t>(std::max(inner - 2, 0)));
  t += ' ';
  if (inner >= 4) WriteAt(top, left + 2, t.substr(0, static_cast<std::size_t>(inner - 1)), kFrameAttr);
  if (static_cast<int>(foot.size()) + 2 <= inner) {
    WriteAt(bottom, right - 1 - static_cast<int>(foot.size()), foot, kFrameAttr);
  }
}

}  // namespace

void ShowMemo(std::uint8_t field) {
  const toolkit::table::MemoText memo = toolkit::table::CurrentMemo(field);
  const int top = st.WindowTop, bottom = st.MessageRow;
  const int left = st.WindowLeft, right = st.WindowRight;
  const int rows = bottom - top - 1;
  const int width = right - left - 1;
  if (rows < 1 || width < 1) return;
  const std::vector<std::string> lines =
      memo.ok ? WrapLines(memo.text, width) : std::vector<std::string>{memo.problem};
  const std::string title = "Memo " + toolkit::table::Field(field) + ", record " +
                            std::to_string(toolkit::table::RecNo());
  const int count = static_cast<int>(lines.size());
  const int last_first = std::max(0, count - rows);
  int first = 0;
  for (;;) {
    const int shown_last = std::min(count, first + rows);
    std::string foot(1, ' ');
    if (memo.ok && count > rows) {
      foot += std::to_string(first + 1);
      foot += '-';
      foot += std::to_string(shown_last);
      foot += '/';
      foot += std::to_string(count);
      foot += ' ';
    }
    foot += "Esc ";
    DrawBox(top, bottom, left, right, title, foot);
    for (int r = 0; r < rows; ++r) {
      const int row = top + 1 + r;
      ColourArea(row, left + 1, width, kTextAttr);
      ClearRow(row, left + 1, kTextAttr);
      WriteAt(row, right, "\xBA", kFrameAttr);
      if (first + r < count) WriteAt(row, left + 1, lines[static_cast<std::size_t>(first + r)], kTextAttr);
    }
    PlaceCursor(top, left);
    const Key k = ReadKey();
    if (k.ch == 0x1B) break;
    if (k.ch != 0) continue;
    switch (k.scan) {
      case 0x48: first = std::max(0, first - 1); break;             // Up
      case 0x50: first = std::min(last_first, first + 1); break;    // Down
      case 0x49: first = std::max(0, first - rows); break;          // PgUp
      case 0x51: first = std::min(last_first, first + rows); break; // PgDn
      case 0x47: first = 0; break;                                  // Home
      case 0x4F: first = last_first; break;                         // End
      default: break;
    }
  }
  RedrawKeepTop();
}

bool CurrentCellIsMemo() {
  if (st.CurrentColumn < 1 || st.CurrentColumn > st.ColumnCount) return false;
  const std::uint8_t f = st.ColumnOrder[static_cast<std::size_t>(st.CurrentColumn)];
  return toolkit::table::FieldType(f) == 'M' && toolkit::table::RecCount() > 0 &&
         !toolkit::table::AtEof();
}

}  // namespace browser::internal
