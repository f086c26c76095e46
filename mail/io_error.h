// The run-time's I/O error report for the files korval itself opens.
#pragma once

#include <string_view>

namespace mail {

// The run-time's wording of a DOS error number ("Disk read error", ...).
std::string_view IoErrorText(int code);

// Writes "Runtime error N: <what> (<file>)" and ends the program with N.
[[noreturn]] void FailIo(int code, std::string_view file_name);

}  // namespace mail
