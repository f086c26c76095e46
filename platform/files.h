// Files as the DOS file services present them: names with `\` or `/`, found
// case-insensitively; binary access by block or record; text by line; every
// failure a DOS error number (dos_error.h).
//
// Name resolution: an existing file or directory is found component by
// component, an exact match first, then a case-insensitive one. A new file is
// created with its last component as given (its directories are resolved).
// A drive prefix ("C:") is not mapped; such a name simply fails with 3.
//
// Name bytes are code page 437; on disk they appear as UTF-8 (a name with
// 0x81 is stored with U+00FC). Letters match case-insensitively as DOS
// upper-cases them: a..z and the accented pairs of code page 437 (0x81/0x9A,
// 0x84/0x8E, ...). Host entries whose names have no code page 437 form are
// only ever matched exactly. When several entries differ only in case, the
// exact one wins, else the first in byte order. A name with a NUL byte
// fails with 3; an empty name with 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Result of resolving a DOS name to a host path. error is 0, 2 (last
// component missing), 3 (a directory on the way missing or not a directory),
// or 5 (a directory on the way that cannot be searched or listed).
struct ResolvedName {
  std::string path;
  int error = 0;
};

// Resolve a name that must exist.
ResolvedName ResolveExisting(std::string_view dos_name);
// Resolve a name that must exist, starting from a host directory (a path as
// the host spells it, taken as it is) instead of the current directory.
ResolvedName ResolveExistingIn(const std::string& host_dir, std::string_view dos_name);
// Resolve a name for creation: directories must exist; the last component
// matches an existing entry case-insensitively, or is kept as given.
ResolvedName ResolveForCreate(std::string_view dos_name);

enum class OpenMode { kRead, kWrite, kReadWrite };

// An open file handle. Move-only; closes on destruction. Every operation
// returns 0 or a DOS error number.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Open an existing file.
  int Open(std::string_view dos_name, OpenMode mode);
  // Create, or empty, a file for reading and writing.
  int Create(std::string_view dos_name);
  // Open a file for reading and writing, creating it when it is not there;
  // what it holds stays.
  int OpenOrCreate(std::string_view dos_name);
  // A second handle on the file that descriptor fd is open on (the DOS
  // handle duplicate), used as `mode`; 6 when fd is not open.
  int Duplicate(int fd, OpenMode mode);
  int Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to `size` bytes at the current position; *got receives the
  // count read (short at end of file, which is not an error).
  int Read(void* buf, std::size_t size, std::size_t* got);
  // One read of at most `size` bytes: what a pipe or a terminal has ready
  // (it waits only when nothing is); *got is 0 only at end of file.
  int ReadAvailable(void* buf, std::size_t size, std::size_t* got);
  // Reads exactly `size` bytes or fails with 100 (a short read).
  int ReadExact(void* buf, std::size_t size);
  // Writes all bytes or fails (101 for a short write).
  int Write(const void* buf, std::size_t size);
  int Seek(std::int64_t offset);
  int Position(std::int64_t* pos) const;
  int Size(std::int64_t* size) const;
  int Truncate(std::int64_t size);
  // True when both handles are open on the same file, also when it was
  // opened under two names.
  bool SameFile(const File& other) const;
  // True when this handle is open on the file that descriptor fd is open on.
  bool SameFileAsHandle(int fd) const;
  // True when this handle is open on the existing file of that name (also
  // when the name is spelt in another case or another path leads there).
  bool SameFileAsName(std::string_view dos_name) const;
  // Brings the file's data and size to disk (the handle-duplicate-and-close
  // flush of DOS). File keeps no buffer of its own: every Write has reached
  // the kernel, so other programs already see the data and the size. Flush
  // therefore only checks the handle; it does not force the data onto the
  // medium (no fsync), which keeps a flush after every record cheap.
  int Flush();

  // Record access: record n of size `record_size` at offset n * record_size.
  // The position is left after the record, as a seek and a block transfer
  // leave it. A negative n, a zero size or an offset beyond 2^63 fail.
  //
  // Read on a handle opened kWrite, and Write on one opened kRead, fail
  // with 5; any operation on a closed File fails with 6.
  int ReadRecord(std::int64_t n, std::size_t record_size, void* buf, std::size_t* got);
  int WriteRecord(std::int64_t n, std::size_t record_size, const void* buf);

  // Block access at an offset in one system call each (pread, pwrite),
  // leaving the position where it was. ReadAt gives what is there (short at
  // end of file, *got says how much); WriteAt writes all bytes or fails.
  // Same errors as Read and Write; a negative offset fails with 100 (read)
  // or 101 (write). An installed file fault sees them as a Read and a
  // Write at the offset.
  int ReadAt(std::int64_t offset, void* buf, std::size_t size, std::size_t* got);
  int WriteAt(std::int64_t offset, const void* buf, std::size_t size);

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  OpenMode mode_ = OpenMode::kRead;
};

// Deleting a directory fails with 5.
int DeleteFile(std::string_view dos_name);
// Rename; the target is replaced atomically when it exists. A file is
// replaced as the user keeps it: when `to_dos_name` is a symbolic link, the
// file it finally names is replaced and the link stays; the new file takes
// the replaced one's permission bits, and its owner and group as far as the
// process may set them. `from` should sit on the target's file system (in
// LinkTarget's directory), else the rename fails with 17.
int RenameFile(std::string_view from_dos_name, std::string_view to_dos_name);
// The name of the file that `dos_name` finally names when it is a symbolic
// link (an absolute name); `dos_name` itself when it is no link, does not
// exist, or the file's path has no code page 437 form. What a program that
// replaces a file uses to place its new copy beside the file replaced.
std::string LinkTarget(std::string_view dos_name);
// True when the system refuses the name for its length: a component longer
// than a file name may be, or a path longer than a path may be, once the
// name is spelt as the host spells it (UTF-8). Such a name fails with 3.
bool NameTooLong(std::string_view dos_name);
// True when the name resolves to an existing entry that is not a directory.
bool FileExists(std::string_view dos_name);
// Before a data file is opened: 5 (access denied) when the name is a
// directory, a device, a pipe or a socket (a symbolic link counts as what it
// leads to), which opening would block on or read as endless or odd data;
// 0 for a regular file and for a name that does not resolve (opening then
// reports why).
int RefuseNonRegular(std::string_view dos_name);

// Text files by line. Lines end at LF; a CR before it is dropped. A last
// line without a line end is still a line (a CR at its end is dropped too).
// Bytes are kept as read (no end-of-file character). A line longer than
// kMaxTextLine bytes is cut there and the rest up to its line end skipped, so
// that a file without line ends cannot take unbounded memory. The skipping
// is bounded too: a line that runs on for more than kMaxSkippedLine bytes
// ends the text there (TooLong), so that an input without any line end
// (a device that never ends, say) cannot keep a reader busy for ever.
constexpr std::size_t kMaxTextLine = 65536;
constexpr std::size_t kMaxSkippedLine = 16 * 1024 * 1024;

class TextReader {
 public:
  int Open(std::string_view dos_name);
  // Reads from what descriptor fd is open on (standard input: 0), through a
  // handle of its own.
  int OpenHandle(int fd);
  // Reopen from the start (same file).
  int Rewind();
  // Reads the next line into *line; returns false at end of file or error
  // (see error()).
  bool ReadLine(std::string* line);
  bool AtEof();
  int error() const { return error_; }
  // The text was ended at a line longer than kMaxSkippedLine: the cut line
  // was the last one given, and ReadLine gives no more.
  bool TooLong() const { return too_long_; }
  int Close();

 private:
  File file_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool too_long_ = false;
  int error_ = 0;
  int Fill();
  void Reset();
};

// Text output with CR LF line ends, for files the kit writes for DOS programs.
// Text still buffered is written when the writer is closed or destroyed
// (destruction cannot report an error: call Close to see it).
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(TextWriter&&) noexcept = default;
  TextWriter& operator=(TextWriter&& other) noexcept;  // closes this one first

  int Create(std::string_view dos_name);
  int Write(std::string_view text);
  int WriteLine(std::string_view text);  // text + CR LF
  int Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  File file_;
  std::string buf_;
  int FlushBuffer();
};

}  // namespace platform
