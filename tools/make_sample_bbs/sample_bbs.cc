/*
 * Builds the files of a new board in memory and then writes them out. The text is parsed line by
 * line into a Description, each image function turns that into a string of whole fixed-size
 * records, and the strings are written one after another. No state is kept between calls. The
 * image functions check nothing themselves: they count on the limits the parser enforces, namely
 * letters A to X, unique user names and a user count that fits 16-bit record numbers.
 */
#include "tools/make_sample_bbs/sample_bbs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "mail/bbs_files.h"
#include "mail/record_bytes.h"
#include "platform/files.h"

namespace sample_bbs {

namespace {

namespace bbs = mail::bbs;
namespace bytes = mail::bytes;

// One byte of each field is not available for text; in the data path field it is the length byte
// in front, as bbscheck reads it.
constexpr std::size_t kMaxSubboardName = bbs::kIndexNameSize - 1;   // 27
constexpr std::size_t kMaxUserName = bbs::kUserNameSize - 1;        // 25
constexpr std::size_t kMaxDataPath = bbs::kConfigDataPathSize - 1;  // 85
constexpr int kIndexRecords = 25;  // record 0 and subboards A..X

// Strips the ends only, so blanks inside a name survive. Dropping '\r' lets descriptions with CR
// LF line ends parse like the others.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view* rest) {
  *rest = Trim(*rest);
  std::size_t end = 0;
  while (end < rest->size() && (*rest)[end] != ' ' && (*rest)[end] != '\t') ++end;
  // The word and the remainder are both views into the caller's text, so the word stays valid when
  // *rest moves on. Blank input gives an empty word.
  std::string_view word = rest->substr(0, end);
  *rest = Trim(rest->substr(end));
  return word;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters for bytes above 127: a negative char passed to tolower is undefined
  // behaviour.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ParseInt(std::string_view s, long min, long max, long* value) {
  long v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  // The number must fill the whole view: "12x", "1 2", "+5" and an empty string all fail, and
  // *value is then left as it was.
  if (ec != std::errc() || ptr != end || v < min || v > max) return false;
  *value = v;
  return true;
}

template <std::size_t N>
void Append(std::string* out, const std::array<std::uint8_t, N>& rec) {
  out->append(reinterpret_cast<const char*>(rec.data()), rec.size());
}

bool WriteImage(const std::string& dir, const char* name, const std::string& image, std::string* error) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  platform::File file;
  int err = file.Create(path);
  if (err == 0) err = file.Write(image.data(), image.size());
  // Close is checked like the write, so an error that shows up only on closing still counts as a
  // failure.
  if (err == 0) err = file.Close();
  if (err != 0) {
    *error = "cannot write " + path + " (DOS error " + std::to_string(err) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool ParseDescription(std::string_view text, Description* out, std::string* error) {
  // Filled locally and moved to *out only at the end, so a failed parse leaves the caller's
  // Description unchanged.
  Description d;
  int line_number = 0;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(line_number) + ": " + what;
    return false;
  };
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    // Counted before blank and comment lines are skipped, so that the number in an error message
    // matches the line in the file.
    ++line_number;
    line = Trim(line);
    // A '#' marks a comment only as the first character of a line; further on it is part of the
    // value.
    if (line.empty() || line.front() == '#') continue;
    std::string_view rest = line;
    const std::string keyword = Lower(NextWord(&rest));
    long value = 0;
    if (keyword == "version") {
      if (!ParseInt(rest, -32768, 32767, &value)) return fail("version needs a number from -32768 to 32767");
      d.version = static_cast<std::int16_t>(value);
    } else if (keyword == "graphics") {
      const std::string v = Lower(rest);
      if (v == "on" || v == "yes" || v == "1") {
        d.graphics = true;
      } else if (v == "off" || v == "no" || v == "0") {
        d.graphics = false;
      } else {
        return fail("graphics is on or off");
      }
    } else if (keyword == "datapath") {
      if (rest.size() > kMaxDataPath) return fail("datapath is longer than 85 characters");
      d.data_path = std::string(rest);
    } else if (keyword == "configwords") {
      long a = 0, b = 0;
      // The first word has to be split off before rest is parsed, since NextWord is what leaves
      // the second number alone in rest.
      const std::string_view first = NextWord(&rest);
      if (!ParseInt(first, 0, 65535, &a) || !ParseInt(rest, 0, 65535, &b)) {
        return fail("configwords needs two numbers from 0 to 65535");
      }
      d.kept_word_130 = static_cast<std::uint16_t>(a);
      d.kept_word_132 = static_cast<std::uint16_t>(b);
    } else if (keyword == "user") {
      // NextWord removes the check byte, and all that remains is the name: "user 7 jo ann" gives
      // check byte 7 and the name "JO ANN".
      if (!ParseInt(NextWord(&rest), 0, 255, &value)) return fail("user needs a check byte from 0 to 255, then the name");
      std::string name(rest);
      for (char& c : name) {
        // Only a to z are raised; other bytes are kept. This comes before the comparison below, so
        // names that differ only in the case of these letters count as the same user.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      if (name.empty()) return fail("user needs a name");
      if (name.size() > kMaxUserName) return fail("user name is longer than 25 characters");
      for (const SampleUser& u : d.users) {
        if (u.name == name) return fail("user " + name + " is given twice");
      }
      // The last user accepted is number 65534 and gets that record number, which still fits the
      // 16-bit child links.
      if (d.users.size() >= 65534) return fail("too many users");
      d.users.push_back({name, static_cast<std::uint8_t>(value)});
    } else if (keyword == "subboard") {
      const std::string_view letter = NextWord(&rest);
      if (letter.size() != 1) return fail("subboard needs a letter from A to X, then the name");
      const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
      if (l < 'A' || l > 'X') return fail("subboard letters run from A to X");
      if (rest.size() > kMaxSubboardName) return fail("subboard name is longer than 27 characters");
      for (const SampleSubboard& s : d.subboards) {
        if (s.letter == l) return fail(std::string("subboard ") + l + " is given twice");
      }
      d.subboards.push_back({l, std::string(rest)});
    } else {
      return fail("unknown keyword '" + keyword + "'");
    }
  }
  // The fault belongs to no single line, so the message is set directly instead of through fail.
  if (d.users.empty()) {
    *error = "no user given (the first user is the sysop)";
    return false;
  }
  *out = std::move(d);
  return true;
}

std::string ConfigImage(const Description& d) {
  bbs::ConfigRecord cfg;
  bytes::PutByte(cfg.bytes, bbs::kConfigGraphics, d.graphics ? 1 : 0);
  bytes::PutWord(cfg.bytes, bbs::kConfigKeptWord1, d.kept_word_130);
  bytes::PutWord(cfg.bytes, bbs::kConfigKeptWord2, d.kept_word_132);
  bytes::PutText(cfg.bytes, bbs::kConfigDataPath, bbs::kConfigDataPathSize, d.data_path);
  bytes::PutInt(cfg.bytes, bbs::kConfigVersion, d.version);
  std::string out;
  Append(&out, cfg.bytes);
  return out;
}

std::string SystemImage() { return std::string(bbs::kSystemRecordSize, '\0'); }

std::string UserImage(const Description& d) {
  // Record 0 is not a user; records 1.. follow the description, the first
  // being the sysop and the root of the name tree. Each later user is put
  // into the tree as the BBS does when a user signs up.
  std::vector<bbs::UserRecord> records(d.users.size() + 1);
  // The order of the description shapes the tree, as nothing is rebalanced: names given in sorted
  // order form one long chain, and each insertion then walks all of it.
  for (std::size_t i = 0; i < d.users.size(); ++i) {
    bbs::UserRecord& rec = records[i + 1];
    bytes::PutText(rec.bytes, bbs::kUserName, bbs::kUserNameSize, d.users[i].name);
    bytes::PutByte(rec.bytes, bbs::kUserCheckByte, d.users[i].check);
    if (i == 0) continue;
    // Records count from 1 and d.users from 0, so node n holds d.users[n - 1]. If names compare
    // alphabetically, M, C, F become records 1, 2, 3: C goes left of M, then F goes left to C and
    // is linked as its right child.
    std::size_t node = 1;
    for (;;) {
      const bool left = bbs::CompareNames(d.users[i].name, d.users[node - 1].name) < 0;
      const std::size_t child_offset = left ? bbs::kUserLeftChild : bbs::kUserRightChild;
      const std::uint16_t child = bytes::GetWord(records[node].bytes, child_offset);
      // Record 0 is no user, so a zero link can stand for "no child". The walk ends because a
      // child always has a higher record number than its parent.
      if (child == 0) {
        bytes::PutWord(records[node].bytes, child_offset, static_cast<std::uint16_t>(i + 1));
        break;
      }
      node = child;
    }
  }
  std::string out;
  for (const bbs::UserRecord& rec : records) Append(&out, rec.bytes);
  return out;
}

std::string IndexImage(const Description& d) {
  std::vector<bbs::IndexRecord> records(kIndexRecords);
  for (const SampleSubboard& s : d.subboards) {
    // A maps to record 1 and X to 24, the last of the 25; a letter outside that range would index
    // past the vector or hit record 0. Letters not described keep a record without a name.
    bbs::IndexRecord& rec = records[static_cast<std::size_t>(s.letter - 'A' + 1)];
    bytes::PutText(rec.bytes, bbs::kIndexName, bbs::kIndexNameSize, s.name);
  }
  std::string out;
  for (const bbs::IndexRecord& rec : records) Append(&out, rec.bytes);
  return out;
}

// Record 0 only: no free record (FreeBlockHead 0), the rest zero.
std::string MessageImage() { return std::string(bbs::kMessageRecordSize, '\0'); }

bool WriteSampleBbs(const Description& d, const std::string& config_dir, const std::string& data_dir,
                    std::string* error) {
  // The chain stops at the first failure, so *error names the file that failed; those written
  // before it stay on disk.
  return WriteImage(config_dir, "CONFIG.BBS", ConfigImage(d), error) &&
         WriteImage(data_dir, "SYSTEM.BBS", SystemImage(), error) &&
         WriteImage(data_dir, "USER.BBS", UserImage(d), error) &&
         WriteImage(data_dir, "INDEX.BBS", IndexImage(d), error) &&
         WriteImage(data_dir, "MESSAGE.BBS", MessageImage(), error);
}

}  // namespace sample_bbs
