// tabulon: one .DBF table shown full-screen in BROWSE.
//
//   tabulon [-r] <FileName>
//
// A name without a '.' gets ".DBF". Exactly one argument, or -r and the
// name; otherwise (and for --help and --version) the usage box on standard
// output, exit 0. With -r the table is opened for reading only and browsed
// as with NOMODIFY: no key writes to it. A table without records asks
// whether to append its first one (on a terminal, and not with -r);
// otherwise, or when the answer is no, the program ends with one line on
// standard error saying that the table holds no records, exit 0. A
// table that cannot be opened for reading: one line on standard error
// naming the file and the reason, exit code the DOS error number (2 not
// found, 3 path not found, 5 access denied). Errors of the table engine
// halt with the halt screen and their own number. Otherwise exit 0.
#pragma once

#include <string>
#include <string_view>

namespace browser {

// The usage box, code page 437, seven lines.
std::string UsageBox();

// The table name the program opens for its argument: cut to 64 characters,
// and ".DBF" after it (blanks at its end removed) when it holds no '.'.
std::string CompleteTableName(std::string_view argument);

// The whole program; returns its exit code.
int RunTabulon(int argc, char** argv);

}  // namespace browser
