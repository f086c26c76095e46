/*
 * Turns a DOS error number into the run-time's wording and stops the program with it: FailIo gets
 * the text from IoErrorText and passes number, text and file name on to platform::RuntimeError.
 */
#include "mail/io_error.h"

#include "platform/dos_error.h"
#include "platform/runtime.h"

namespace mail {

std::string_view IoErrorText(int code) {
  switch (code) {
    case platform::kDosFileNotFound: return "File not found";
    case platform::kDosPathNotFound: return "Path not found";
    case platform::kDosTooManyOpenFiles: return "Too many open files";
    case platform::kDosAccessDenied: return "File access denied";
    case platform::kDosInvalidHandle: return "Invalid file handle";
    case platform::kDosInvalidAccess: return "Invalid file access code";
    case platform::kDosDiskReadError: return "Disk read error";
    case platform::kDosDiskWriteError: return "Disk write error";
    case platform::kDosFileNotOpen: return "File not open";
    // A number without a case of its own still gets a text, so FailIo can report every code.
    default: return "I/O error";
  }
}

void FailIo(int code, std::string_view file_name) {
  platform::RuntimeError(code, IoErrorText(code), file_name);
}

}  // namespace mail
