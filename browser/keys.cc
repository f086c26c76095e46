// BROWSE's keys: whole BIOS keys (a character, or 0 and a scan code) read
// from the keyboard, with one key of look-ahead that can be put back, so
// that a typed character can start an edit and be its first keystroke.
#include "platform/keyboard.h"

#include <functional>
#include <optional>
#include <utility>

#include "browser/state.h"

namespace browser::internal {

namespace {

std::optional<Key> pending;
std::function<Key()> test_source;

Key ReadFromKeyboard() {
  if (test_source) return test_source();
  Key k;
  k.ch = platform::keyboard::ReadKey();
  if (k.ch == 0) k.scan = platform::keyboard::ReadKey();
  return k;
}

}  // namespace

Key ReadKey() {
  if (pending) {
    const Key k = *pending;
    pending.reset();
    return k;
  }
  return ReadFromKeyboard();
}

Key PeekKey() {
  if (!pending) pending = ReadFromKeyboard();
  return *pending;
}

void PutBack(Key k) { pending = k; }

void DiscardKeys() {
  pending.reset();
  if (test_source) return;  // a test's keys are never typed ahead
  while (platform::keyboard::KeyPressed()) ReadFromKeyboard();
}

void SetKeySource(std::function<Key()> source) {
  pending.reset();
  test_source = std::move(source);
}

}  // namespace browser::internal
