// BROWSE's keys: whole BIOS keys (a character, or 0 and a scan code) from
// the program's one key queue. A key put back is the next one read, by
// BROWSE or by an edit, so a typed character can start an edit and be its
// first keystroke.
#include <string>

#include "browser/state.h"
#include "platform/keyboard.h"

namespace browser::internal {

Key ReadKey() {
  Key k;
  k.ch = platform::keyboard::ReadKey();
  if (k.ch == 0) k.scan = platform::keyboard::ReadKey();
  return k;
}

void PutBack(Key k) {
  if (k.ch != 0) {
    platform::keyboard::PutBack(std::string(1, static_cast<char>(k.ch)));
  } else {
    platform::keyboard::PutBack(std::string{'\0', static_cast<char>(k.scan)});
  }
}

void DiscardKeys() { platform::keyboard::DiscardKeys(); }

}  // namespace browser::internal
