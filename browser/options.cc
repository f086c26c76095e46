// The BROWSE command string: FIELDS with read-only marks and headers, LOCK,
// FREEZE, the NO... words and COMMAND. Options are found by plain substring
// search in the upper-cased string, so their order does not matter; words
// that are no option are ignored and the parser never reports an error.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/state.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/table.h"

namespace browser::internal {

namespace {

std::string TrimBoth(std::string_view s) { return toolkit::RTrim(toolkit::entry::LTrim(s)); }

constexpr std::size_t kMaxCommand = 255;

bool Has(const std::string& s, std::string_view word) { return s.find(word) != std::string::npos; }

// Outside double quotes every character is upper-cased; quoted header texts
// keep their case.
std::string UpperOutsideQuotes(std::string_view command) {
  std::string s(command.substr(0, std::min(command.size(), kMaxCommand)));
  bool quoted = false;
  for (char& c : s) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

// Commas become blanks, both ends trimmed, one blank appended, runs of
// blanks made single.
std::string NormaliseList(std::string list) {
  std::replace(list.begin(), list.end(), ',', ' ');
  list = TrimBoth(list) + " ";
  std::string out;
  out.reserve(list.size());
  for (char c : list) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

// Takes the FIELDS clause out of `s` and sets the columns from it.
void ParseFields(std::string& s) {
  const std::size_t at = s.find("FIELDS ");
  if (at == std::string::npos) return;
  // "FIELDS [" is the form; a clause without the bracket is read the same
  // way from the text after "FIELDS ".
  std::size_t list_from = at + 7;
  const std::size_t bracket = s.find("FIELDS [");
  std::size_t clause = at;
  if (bracket != std::string::npos) {
    clause = bracket;
    list_from = bracket + 8;
  }
  std::string list;
  const std::size_t close = s.find(']', list_from);
  if (close != std::string::npos) {
    list = s.substr(list_from, close - list_from);
    s.erase(clause, close + 1 - clause);
  } else {
    list = s.substr(list_from);
    s.erase(clause);
  }
  list = NormaliseList(std::move(list));

  int counter = 1;
  std::size_t blank;
  while ((blank = list.find(' ')) != std::string::npos) {
    std::string word = list.substr(0, blank);
    const std::string rest = list.substr(blank + 1);
    bool editable = true;
    if (!word.empty() && word[0] == '-') {
      word.erase(0, 1);
      editable = false;
    }
    const std::uint8_t field = word.empty() ? 0 : toolkit::table::FieldNo(word);
    bool listed = false;
    for (int i = 1; i < counter; ++i) listed = listed || st.ColumnOrder[i] == field;
    if (field != 0 && !listed && counter <= kMaxColumns) {
      st.ColumnOrder[counter] = field;
      st.ColumnEditable[counter] = editable;
      ++counter;
      if (!rest.empty() && rest[0] == '"') {
        const std::size_t second = rest.find('"', 1);
        if (second != std::string::npos) {
          st.HeaderList.push_back({field, rest.substr(1, second - 1)});
        }
      }
    }
    list = rest;
  }
  st.ColumnCount = counter - 1;
}

// The word after `option` up to the next blank or the end.
std::string WordAfter(const std::string& s, std::string_view option) {
  const std::size_t at = s.find(option);
  if (at == std::string::npos) return {};
  const std::size_t from = at + option.size();
  const std::size_t end = s.find(' ', from);
  return s.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

void DeriveRows() {
  st.HeaderRow = st.NoMenu ? st.WindowTop : st.WindowTop + 1;
  st.FirstDataRow = st.HeaderRow + 1;
  st.LastDataRow = st.NoStatus ? st.WindowBottom - 1 : st.WindowBottom - 2;
  st.StatusRow = st.WindowBottom - 1;
  st.MessageRow = st.WindowBottom;
  st.DataRows = std::clamp(st.LastDataRow - st.FirstDataRow + 1, 1, kMaxDataRows);
}

void ParseBrowseCommand(std::string_view command) {
  std::string s = UpperOutsideQuotes(command);
  st.HeaderList.clear();
  st.HeaderList.push_back({0, ""});
  ParseFields(s);

  st.NoMenu = Has(s, "NOMENU");
  st.NoStatus = Has(s, "NOSTATUS");
  DeriveRows();

  if (Has(s, "FREEZE ")) {
    const std::string word = WordAfter(s, "FREEZE ");
    st.FreezeField = word.empty() ? 0 : toolkit::table::FieldNo(word);
  } else {
    st.FreezeField = 0;
  }
  st.FreezeActive = st.FreezeField > 0;

  st.NoModify = Has(s, "NOMODIFY");
  st.NoAppend = Has(s, "NOAPPEND");
  st.NoPack = Has(s, "NOPACK");
  st.NoDelete = Has(s, "NODELETE");
  st.NoFollow = Has(s, "NOFOLLOW");
  st.NoPrompt = Has(s, "NOPROMPT");
  st.Command = Has(s, "COMMAND");

  st.LockCount = 0;
  if (Has(s, "LOCK ")) {
    // LOCK counts the columns shown: all fields when FIELDS named none.
    const int shown = st.ColumnCount > 0 ? st.ColumnCount : toolkit::table::FieldCount();
    const int n = toolkit::entry::StrToInt(WordAfter(s, "LOCK "));
    st.LockCount = n < 0 || n > shown ? 0 : n;
  }
}

}  // namespace browser::internal
