/*
 * Gives fuzz targets a scratch directory, input splitting and a way to survive a program's end.
 * RunCatchingHalt arms a flag around the body; the exit procedure placed by Chain throws while it
 * is set, and the throw unwinds back to RunCatchingHalt. The directory is made on first use, so
 * writing or clearing files needs no setup call.
 */
#include "fuzz/fuzz_support.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/runtime.h"

namespace fuzz {

namespace {

// Thrown by the exit procedure while a body runs: the program "ends".
struct Halted {};

bool g_armed = false;     // a body is running
bool g_chained = false;   // the throwing procedure is on the exit chain

constexpr std::array<int, 9> kSignals = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT,
                                         SIGFPE,  SIGBUS, SIGILL,  SIGINT};

// Puts the throwing procedure on the exit chain and gives the signal
// handlers back to the fuzzer and the sanitizers.
void Chain() {
  // Read before AddExitProc and put back after it, so handlers installed in between do not stay.
  std::array<struct sigaction, kSignals.size()> saved{};
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], nullptr, &saved[i]);
  platform::AddExitProc([] {
    // Cleared before the throw, so the next RunCatchingHalt chains the procedure again.
    g_chained = false;
    if (g_armed) throw Halted{};
  });
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &saved[i], nullptr);
  g_chained = true;
}

}  // namespace

std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t count) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // Stops one short of count: the last part takes the rest, later separators included. With count
  // 3, two parts found leave the third empty.
  while (parts.size() + 1 < count) {
    const std::size_t end = input.find(kPartSeparator, pos);
    if (end == std::string_view::npos) break;
    parts.emplace_back(input.substr(pos, end - pos));
    pos = end + kPartSeparator.size();
  }
  if (pos <= input.size()) parts.emplace_back(input.substr(pos));
  parts.resize(count);
  return parts;
}

const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kitfuzzXXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    if (::chdir(pattern.c_str()) != 0) std::abort();
    return pattern + "/";
  }();
  return dir;
}

void WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(ScratchDir() + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

void ClearScratchDir() {
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir())) {
    std::filesystem::remove_all(entry.path());
  }
}

bool RunCatchingHalt(const std::function<void()>& body) {
  if (!g_chained) Chain();
  g_armed = true;
  bool halted = false;
  try {
    body();
  } catch (const Halted&) {
    halted = true;
  }
  // Disarmed on both paths, so a later real exit does not throw.
  g_armed = false;
  return halted;
}

}  // namespace fuzz
