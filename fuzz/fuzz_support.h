// What every fuzz target of the kit shares: a scratch directory of its own
// for the files an input stands for, the split of an input into the parts
// that become those files, and the catching of a program's end (Halt, the
// run-time's I/O error report) so that a refused file ends one input and
// not the fuzzing run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Parts of an input are separated by this line; a seed is its files joined
// by it. Missing parts are empty.
constexpr std::string_view kPartSeparator = "\n@@@@part@@@@\n";
std::vector<std::string> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t count);

// The process's own directory under $TMPDIR (else /tmp), made at the first call and made
// the current directory, so that nothing a target does reaches other files.
// The path ends in '/'.
const std::string& ScratchDir();
// Writes (creates or empties) a file of the scratch directory.
void WriteScratchFile(const std::string& name, std::string_view bytes);
// Removes every file of the scratch directory.
void ClearScratchDir();

// Runs `body`; a Halt (or the run-time's I/O error report) inside it ends
// only `body`, and true comes back. The kit's own handlers of fatal signals
// are taken back at once, so that the sanitizers and the fuzzer see every
// crash.
bool RunCatchingHalt(const std::function<void()>& body);

}  // namespace fuzz
