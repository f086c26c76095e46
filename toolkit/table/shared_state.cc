/*
 * Defines the single shared instance, which start-up resets by assigning a default-constructed
 * state, plus byte-wise text helpers.
 */
#include "toolkit/table/shared_state.h"

#include "platform/clock.h"

namespace toolkit {

SharedState shared;

void StartSharedState() { shared = SharedState{}; }

void SetErrorText(std::string_view text) {
  // substr clamps the count, so shorter texts are kept whole.
  shared.ErrorText.assign(text.substr(0, kMaxErrorText));
}

std::string RTrim(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string CenturyDigits() {
  const int year = platform::Now().year;
  // Year 2024 gives 20, then '2' and '0'; the remainder drops higher digits.
  const int century = (year / 100) % 100;
  return {static_cast<char>('0' + century / 10), static_cast<char>('0' + century % 10)};
}

}  // namespace toolkit
