#include "survey/mask_merge.h"

#include "survey/text.h"

namespace survey::merge {

namespace {

constexpr std::size_t kMarkerPiece = 4;  // the '%' and up to three after it

// Pascal's Copy: the part of `s` that exists from `start` (0-based) on.
std::string_view Piece(std::string_view s, std::size_t start, std::size_t count) {
  if (start >= s.size()) return {};
  return s.substr(start, count);
}

// Pascal's Delete: removes what exists of the range.
void Erase(std::string& s, std::size_t at, std::size_t count) {
  if (at >= s.size()) return;
  s.erase(at, count);
}

void CutToLimit(std::string& s) {
  if (s.size() > kLineLimit) s.resize(kLineLimit);
}

}  // namespace

std::string DateAsMonthDayYear(std::string_view field2) {
  std::string out;
  out += Piece(field2, 4, 2);
  out += '/';
  out += Piece(field2, 6, 2);
  out += '/';
  out += Piece(field2, 0, 4);
  return out;
}

MergeResult MergeMaskLine(std::string_view mask_line, const std::vector<std::string>& fields) {
  MergeResult result;
  std::string& line = result.line;
  line = std::string(mask_line.substr(0, kLineLimit));
  std::size_t search_from = 0;
  for (;;) {
    const std::size_t p = line.find('%', search_from);
    if (p == std::string::npos) break;
    const std::string token = text::StripBlanks(text::NthWord(1, Piece(line, p, kMarkerPiece), "%"));
    const char kind = token.empty() ? '\0' : token[0];
    std::string value;
    std::size_t marker_length = 0;  // the token's length, without the '%'
    if (kind == 'N' || kind == 'n' || kind == 'D' || kind == 'd') {
      const std::size_t field = (kind == 'N' || kind == 'n') ? 1 : 2;
      if (fields.size() < field) {
        result.ok = false;
        break;
      }
      value = field == 1 ? fields[0] : DateAsMonthDayYear(fields[1]);
      marker_length = token.size();
    } else {
      std::string digits;
      for (char c : token) {
        if (c >= '0' && c <= '9') digits.push_back(c);
      }
      // At most three digits, so no overflow.
      const std::size_t k = digits.empty() ? 0 : std::stoul(digits);
      if (digits.empty() || k + 2 > fields.size()) {
        result.ok = false;
        break;
      }
      value = fields[k + 1];
      marker_length = digits.size();
    }
    Erase(line, p, marker_length + 1);
    Erase(line, p, value.size());
    line.insert(p, value);
    CutToLimit(line);
    // Every round removes at least the '%' from the part still to search,
    // so the loop ends for every line and every value.
    search_from = p + value.size();
  }
  return result;
}

}  // namespace survey::merge
