// A seam under the file services (files.h): one hook that every File
// operation and RenameFile consult before they act, so that a test can make
// any engine's file call fail at a chosen moment (a node write of an index,
// the rename that puts a rebuilt index in place, a record of the message
// base). With no hook installed, which is how the programs run, the calls
// only test that it is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

namespace platform {

enum class FileCall { kOpen, kCreate, kRead, kWrite, kSeek, kTruncate, kFlush, kClose, kRename };

struct FileCallInfo {
  FileCall call;
  // Open and Create: the DOS name asked for; Rename: the name renamed; the
  // others: the open file's host path.
  std::string_view name;
  std::string_view to;       // Rename: the new name; empty otherwise
  std::int64_t offset = -1;  // where a Read or Write starts, a Seek's or Truncate's offset
  std::size_t size = 0;      // bytes a Read or Write asked for
  bool writing = false;      // Open: the file is opened for writing (alone or with reading)
};

// 0 lets the call go on; a DOS error number makes it fail with that number
// before it has done anything (a failed Open or Create leaves the File
// closed, a failed Close leaves it open).
using FileFault = std::function<int(const FileCallInfo&)>;

// Installs `fault` (an empty one: none) and returns the one it replaces.
FileFault SetFileFault(FileFault fault);

// A fault is installed: file access that does not go through the file
// services (background_read.h) stays away while it is.
bool FileFaultInstalled();

// A fault for the lifetime of a scope.
class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFault fault) : previous_(SetFileFault(std::move(fault))) {}
  ~ScopedFileFault() { SetFileFault(std::move(previous_)); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;

 private:
  FileFault previous_;
};

}  // namespace platform
