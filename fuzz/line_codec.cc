// The line encoding of stored message texts. Any stored bytes decode to at
// most 255 characters; a line of at most 255 characters without the bytes
// 1, 2 and 13 is stored without a carriage return, never longer than it
// was, and decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/line_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace codec = mail::line_codec;
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string stored = input;
  codec::ExpandLine(stored);
  if (stored.size() > codec::kMaxLineLength) std::abort();

  std::string line;
  for (char ch : input.substr(0, codec::kMaxLineLength)) {
    if (ch != codec::kRunMark && ch != codec::kBlankMark && static_cast<unsigned char>(ch) != codec::kLineEnd) {
      line += ch;
    }
  }
  std::string encoded = line;
  codec::CompressLine(encoded);
  if (encoded.size() > line.size()) std::abort();
  if (encoded.find(static_cast<char>(codec::kLineEnd)) != std::string::npos) std::abort();
  std::string decoded = encoded;
  codec::ExpandLine(decoded);
  if (decoded != line) std::abort();
  return 0;
}
