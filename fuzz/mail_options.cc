// korval's command line: any words. Every value is cut to its width and the
// names are upper case, whatever the words were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mail/options.h"

namespace {

bool HasLowerCase(const std::string& text) {
  for (char ch : text) {
    if (ch >= 'a' && ch <= 'z') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace o = mail::options;
  // One word a line, as the shell hands them over.
  std::vector<std::string> words;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && words.size() < 64) {
    const std::size_t end = rest.find('\n');
    words.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (o::ParseCommandLine(words) != o::ParseResult::kRun) return 0;
  const o::MailOptions& v = o::Options();
  if (v.MailCommand != 'R' && v.MailCommand != 'S') std::abort();
  if (v.MailAddress.size() > o::kAddressWidth || v.SenderName.size() > o::kSenderWidth ||
      v.ForwardText.size() > o::kForwardWidth || v.SubjectText.size() > o::kSubjectWidth ||
      v.MailFileName.size() > o::kFileNameWidth || v.ConfigPath.size() > o::kConfigPathWidth + 1) {
    std::abort();
  }
  if (v.ForwardText.empty() || HasLowerCase(v.MailAddress) || HasLowerCase(v.SenderName)) std::abort();
  // The directory ends in a separator (\ or /) or a drive's colon.
  if (!v.ConfigPath.empty() && v.ConfigPath.back() != '\\' && v.ConfigPath.back() != '/' &&
      v.ConfigPath.back() != ':') {
    std::abort();
  }
  return 0;
}
