/*
 * Fills the engine's table of file services with thin wrappers that pass their arguments to the
 * platform and return its result unchanged. Assigning PlatformFileOps() to file_ops again undoes a
 * replaced slot.
 */
#include "toolkit/table/file_ops.h"

namespace toolkit::table {

namespace {

int OpenFile(platform::File& f, std::string_view name) {
  return f.Open(name, platform::OpenMode::kReadWrite);
}
int OpenFileToRead(platform::File& f, std::string_view name) {
  return f.Open(name, platform::OpenMode::kRead);
}
int CreateFile(platform::File& f, std::string_view name) { return f.Create(name); }
int SeekFile(platform::File& f, std::int64_t offset) { return f.Seek(offset); }
int ReadFile(platform::File& f, void* buf, std::size_t size, std::size_t* got) {
  return f.Read(buf, size, got);
}
int WriteFile(platform::File& f, const void* buf, std::size_t size) {
  return f.Write(buf, size);
}
int CloseFile(platform::File& f) { return f.Close(); }
int FlushFile(platform::File& f) { return f.Flush(); }
int Rename(std::string_view from, std::string_view to) {
  return platform::RenameFile(from, to);
}

}  // namespace

FileOps PlatformFileOps() {
  // Slots are filled by position, so this order must follow the fields of FileOps. OpenFile,
  // CreateFile and OpenFileToRead share one signature: swapping them would still compile.
  return {OpenFile, CreateFile, SeekFile, ReadFile, WriteFile, CloseFile, FlushFile, Rename, OpenFileToRead};
}

FileOps file_ops = PlatformFileOps();

}  // namespace toolkit::table
