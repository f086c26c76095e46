// DOS file services on POSIX: name resolution, binary handles, text lines.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/cp437.h"
#include "platform/file_faults.h"
#include "platform/dos_error.h"

namespace platform {

namespace {

// How much a TextReader reads at a time, and how much a TextWriter gathers
// before it writes.
constexpr std::size_t kTextChunk = 65536;

// A DOS name split into its components.
struct SplitName {
  bool absolute = false;
  std::vector<std::string> parts;  // code page 437 bytes, never empty
  int error = 0;
};

SplitName Split(std::string_view dos_name) {
  SplitName s;
  if (dos_name.find('\0') != std::string_view::npos) {
    s.error = kDosPathNotFound;
    return s;
  }
  // "C:" and the like: drives are not mapped.
  if (dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'))) {
    s.error = kDosPathNotFound;
    return s;
  }
  s.absolute = !dos_name.empty() && (dos_name[0] == '/' || dos_name[0] == '\\');
  std::string part;
  for (char c : dos_name) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) s.parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) s.parts.push_back(std::move(part));
  if (s.parts.empty() && !s.absolute) s.error = kDosFileNotFound;
  return s;
}

// DOS upper case of a code page 437 byte: a..z and the accented letters
// that have a capital in the code page.
std::uint8_t DosUpper(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 0x81: return 0x9A;  // u umlaut
    case 0x82: return 0x90;  // e acute
    case 0x84: return 0x8E;  // a umlaut
    case 0x86: return 0x8F;  // a ring
    case 0x87: return 0x80;  // c cedilla
    case 0x91: return 0x92;  // ae
    case 0x94: return 0x99;  // o umlaut
    case 0xA4: return 0xA5;  // n tilde
    default: return c;
  }
}

std::string DosFold(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out) c = static_cast<char>(DosUpper(static_cast<std::uint8_t>(c)));
  return out;
}

// The entry of `dir` whose name, read as code page 437, equals `folded`
// ignoring case; the first in byte order when several do. Entries whose
// names have no exact code page 437 form never match. error: 0, or 5/3
// when the directory cannot be listed.
struct Match {
  std::string name;
  int error = 0;
};

Match FindIgnoringCase(const std::string& dir, const std::string& folded) {
  Match m;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    m.error = (errno == EACCES || errno == EPERM) ? kDosAccessDenied
              : (errno == ENOENT || errno == ENOTDIR) ? kDosPathNotFound
                                                       : DosErrorFromErrno(errno);
    return m;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string cp437 = Utf8ToCp437(name);
    if (Cp437ToUtf8(cp437) != name) continue;
    if (DosFold(cp437) != folded) continue;
    if (m.name.empty() || name < m.name) m.name = std::string(name);
  }
  ::closedir(d);
  return m;
}

int StatError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kDosAccessDenied;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    default:
      return DosErrorFromErrno(err);
  }
}

// Walks the components of a DOS name from `start` (a host directory with a
// trailing '/', or "" for the current directory). With `for_create`, a
// missing last component is kept as given.
ResolvedName Resolve(std::string_view dos_name, bool for_create, const std::string& start) {
  ResolvedName r;
  SplitName s = Split(dos_name);
  if (s.error != 0) {
    r.error = s.error;
    return r;
  }
  std::string base = s.absolute ? "/" : start;
  std::string current = base;
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    const std::string& part = s.parts[i];
    const bool last = i + 1 == s.parts.size();
    current = base + Cp437ToUtf8(part);
    struct stat st {};
    bool exists = ::stat(current.c_str(), &st) == 0;
    if (!exists) {
      if (errno != ENOENT) {
        r.error = StatError(errno);
        return r;
      }
      if (part != "." && part != "..") {
        Match m = FindIgnoringCase(base.empty() ? "." : base, DosFold(part));
        if (m.error != 0 && !(for_create && last)) {
          r.error = m.error;
          return r;
        }
        if (!m.name.empty()) {
          current = base + m.name;
          exists = ::stat(current.c_str(), &st) == 0;
        }
      }
    }
    if (!exists) {
      if (!last) {
        r.error = kDosPathNotFound;
        return r;
      }
      if (!for_create) {
        r.error = kDosFileNotFound;
        return r;
      }
    } else if (!last && !S_ISDIR(st.st_mode)) {
      r.error = kDosPathNotFound;
      return r;
    }
    base = current + "/";
  }
  r.path = current;
  return r;
}

}  // namespace

ResolvedName ResolveExisting(std::string_view dos_name) { return Resolve(dos_name, false, ""); }

ResolvedName ResolveForCreate(std::string_view dos_name) { return Resolve(dos_name, true, ""); }

ResolvedName ResolveExistingIn(const std::string& host_dir, std::string_view dos_name) {
  std::string start = host_dir;
  if (!start.empty() && start.back() != '/') start += '/';
  return Resolve(dos_name, false, start);
}

// ---------------------------------------------------------------- File

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), mode_(other.mode_) {
  other.fd_ = -1;
  other.path_.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    mode_ = other.mode_;
    other.fd_ = -1;
    other.path_.clear();
  }
  return *this;
}

namespace {

// Opens `path`; a directory is refused with 5 as DOS refuses it.
int OpenPath(const std::string& path, int flags, int* fd) {
  int f = -1;
  do {
    f = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (f < 0 && errno == EINTR);
  if (f < 0) return DosErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(f, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(f);
    return kDosAccessDenied;
  }
  *fd = f;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- fault seam

namespace {

FileFault& InstalledFault() {
  static FileFault fault;
  return fault;
}

// The installed fault's answer for a call; 0 without one.
int Fault(FileCall call, std::string_view name, std::int64_t offset = -1, std::size_t size = 0,
          std::string_view to = {}, bool writing = false) {
  const FileFault& fault = InstalledFault();
  if (!fault) return 0;
  return fault(FileCallInfo{call, name, to, offset, size, writing});
}

// Where the next read or write of fd starts, for the fault's information.
std::int64_t PositionOf(int fd) {
  if (!InstalledFault() || fd < 0) return -1;
  return static_cast<std::int64_t>(::lseek(fd, 0, SEEK_CUR));
}

// Reads size bytes, or up to the end of the file, at offset (pread) or,
// with a negative offset, at the handle's position (read); *got tells how
// many came, also when a read failed part way.
int ReadFully(int fd, std::int64_t offset, void* buf, std::size_t size, std::size_t* got) {
  auto* p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = offset < 0 ? ::read(fd, p + done, size - done)
                                 : ::pread(fd, p + done, size - done,
                                           static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (got != nullptr) *got = done;
      return DosErrorFromErrno(errno, false);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (got != nullptr) *got = done;
  return 0;
}

// Writes all size bytes at offset (pwrite) or, with a negative offset, at
// the handle's position (write); a write that takes nothing is a full disk.
int WriteFully(int fd, std::int64_t offset, const void* buf, std::size_t size) {
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = offset < 0 ? ::write(fd, p + done, size - done)
                                 : ::pwrite(fd, p + done, size - done,
                                            static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true);
    }
    if (n == 0) return kDosDiskWriteError;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

bool FileFaultInstalled() { return static_cast<bool>(InstalledFault()); }

FileFault SetFileFault(FileFault fault) {
  FileFault previous = std::move(InstalledFault());
  InstalledFault() = std::move(fault);
  return previous;
}

int File::Open(std::string_view dos_name, OpenMode mode) {
  if (fd_ >= 0) Close();
  if (int err = Fault(FileCall::kOpen, dos_name, -1, 0, {}, mode != OpenMode::kRead); err != 0) return err;
  ResolvedName r = ResolveExisting(dos_name);
  if (r.error != 0) return r.error;
  const int flags = mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
  if (int err = OpenPath(r.path, flags, &fd_); err != 0) return err;
  path_ = std::move(r.path);
  mode_ = mode;
  return 0;
}

int File::Create(std::string_view dos_name) {
  if (fd_ >= 0) Close();
  if (int err = Fault(FileCall::kCreate, dos_name, -1, 0, {}, true); err != 0) return err;
  ResolvedName r = ResolveForCreate(dos_name);
  if (r.error != 0) return r.error;
  if (int err = OpenPath(r.path, O_RDWR | O_CREAT | O_TRUNC, &fd_); err != 0) return err;
  path_ = std::move(r.path);
  mode_ = OpenMode::kReadWrite;
  return 0;
}

int File::OpenOrCreate(std::string_view dos_name) {
  if (fd_ >= 0) Close();
  if (int err = Fault(FileCall::kCreate, dos_name, -1, 0, {}, true); err != 0) return err;
  ResolvedName r = ResolveExisting(dos_name);
  if (r.error != 0) r = ResolveForCreate(dos_name);
  if (r.error != 0) return r.error;
  if (int err = OpenPath(r.path, O_RDWR | O_CREAT, &fd_); err != 0) return err;
  path_ = std::move(r.path);
  mode_ = OpenMode::kReadWrite;
  return 0;
}

int File::Duplicate(int fd, OpenMode mode) {
  if (fd_ >= 0) Close();
  const int got = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (got < 0) return DosErrorFromErrno(errno);
  fd_ = got;
  path_ = "/proc/self/fd/" + std::to_string(fd);
  mode_ = mode;
  return 0;
}

int File::Close() {
  if (fd_ < 0) return kDosInvalidHandle;
  if (int err = Fault(FileCall::kClose, path_); err != 0) return err;
  const int rc = ::close(fd_);
  const int err = errno;
  fd_ = -1;
  path_.clear();
  // close() may report a failed delayed write; EINTR still closed the handle.
  return rc == 0 || err == EINTR ? 0 : DosErrorFromErrno(err, true);
}

int File::Read(void* buf, std::size_t size, std::size_t* got) {
  if (got != nullptr) *got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  if (mode_ == OpenMode::kWrite) return kDosAccessDenied;
  if (int err = Fault(FileCall::kRead, path_, PositionOf(fd_), size); err != 0) return err;
  return ReadFully(fd_, -1, buf, size, got);
}

int File::ReadAvailable(void* buf, std::size_t size, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  if (mode_ == OpenMode::kWrite) return kDosAccessDenied;
  for (;;) {
    const ssize_t n = ::read(fd_, buf, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno, false);
  }
}

int File::ReadExact(void* buf, std::size_t size) {
  std::size_t got = 0;
  if (int err = Read(buf, size, &got); err != 0) return err;
  return got == size ? 0 : kDosDiskReadError;
}

int File::Write(const void* buf, std::size_t size) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (mode_ == OpenMode::kRead) return kDosAccessDenied;
  if (int err = Fault(FileCall::kWrite, path_, PositionOf(fd_), size); err != 0) return err;
  return WriteFully(fd_, -1, buf, size);
}

int File::Seek(std::int64_t offset) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (offset < 0) return kDosDiskReadError;
  if (int err = Fault(FileCall::kSeek, path_, offset); err != 0) return err;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return 0;
}

int File::Position(std::int64_t* pos) const {
  if (fd_ < 0) return kDosInvalidHandle;
  const off_t p = ::lseek(fd_, 0, SEEK_CUR);
  if (p < 0) return DosErrorFromErrno(errno);
  *pos = p;
  return 0;
}

int File::Size(std::int64_t* size) const {
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  *size = st.st_size;
  return 0;
}

bool File::SameFile(const File& other) const {
  if (fd_ < 0 || other.fd_ < 0) return false;
  struct stat a {}, b {};
  if (::fstat(fd_, &a) != 0 || ::fstat(other.fd_, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool File::SameFileAsHandle(int fd) const {
  if (fd_ < 0 || fd < 0) return false;
  struct stat a {}, b {};
  if (::fstat(fd_, &a) != 0 || ::fstat(fd, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool File::SameFileAsName(std::string_view dos_name) const {
  if (fd_ < 0) return false;
  const ResolvedName r = ResolveExisting(dos_name);
  if (r.error != 0) return false;
  struct stat a {}, b {};
  if (::fstat(fd_, &a) != 0 || ::stat(r.path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int File::Truncate(std::int64_t size) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (mode_ == OpenMode::kRead) return kDosAccessDenied;
  if (size < 0) return kDosDiskWriteError;
  if (int err = Fault(FileCall::kTruncate, path_, size); err != 0) return err;
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, true);
  }
  return 0;
}

int File::Flush() {
  if (fd_ < 0) return kDosInvalidHandle;
  if (int err = Fault(FileCall::kFlush, path_); err != 0) return err;
  // Nothing is held back in user space (see the header), so the handle only
  // has to be valid.
  if (::fcntl(fd_, F_GETFD) < 0) return DosErrorFromErrno(errno, true);
  return 0;
}

namespace {

// Offset of record n, or -1 when n or the size is out of range.
std::int64_t RecordOffset(std::int64_t n, std::size_t record_size) {
  if (n < 0 || record_size == 0) return -1;
  if (record_size > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return -1;
  const auto size = static_cast<std::int64_t>(record_size);
  if (n > std::numeric_limits<std::int64_t>::max() / size) return -1;
  return n * size;
}

}  // namespace

int File::ReadRecord(std::int64_t n, std::size_t record_size, void* buf, std::size_t* got) {
  if (got != nullptr) *got = 0;
  const std::int64_t offset = RecordOffset(n, record_size);
  if (offset < 0) return fd_ < 0 ? kDosInvalidHandle : kDosDiskReadError;
  if (int err = Seek(offset); err != 0) return err;
  return Read(buf, record_size, got);
}

int File::WriteRecord(std::int64_t n, std::size_t record_size, const void* buf) {
  const std::int64_t offset = RecordOffset(n, record_size);
  if (offset < 0) return fd_ < 0 ? kDosInvalidHandle : kDosDiskWriteError;
  if (int err = Seek(offset); err != 0) return err;
  return Write(buf, record_size);
}

int File::ReadAt(std::int64_t offset, void* buf, std::size_t size, std::size_t* got) {
  if (got != nullptr) *got = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  if (mode_ == OpenMode::kWrite) return kDosAccessDenied;
  if (offset < 0) return kDosDiskReadError;
  if (int err = Fault(FileCall::kRead, path_, offset, size); err != 0) return err;
  return ReadFully(fd_, offset, buf, size, got);
}

int File::WriteAt(std::int64_t offset, const void* buf, std::size_t size) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (mode_ == OpenMode::kRead) return kDosAccessDenied;
  if (offset < 0) return kDosDiskWriteError;
  if (int err = Fault(FileCall::kWrite, path_, offset, size); err != 0) return err;
  return WriteFully(fd_, offset, buf, size);
}

// ---------------------------------------------------------------- names

int DeleteFile(std::string_view dos_name) {
  ResolvedName r = ResolveExisting(dos_name);
  if (r.error != 0) return r.error;
  struct stat st {};
  if (::lstat(r.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (::unlink(r.path.c_str()) != 0) return DosErrorFromErrno(errno, true);
  return 0;
}

namespace {

// The file a symbolic link finally names (every link on the way followed);
// `path` itself when it is no link or leads nowhere.
std::string FinalPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// Gives the new file `path` the owner, group and permission bits of the
// file `old` it is about to replace. Owner and group go as far as the
// process may set them (the group alone when the owner cannot be given);
// the permission bits are set after them, since a change of owner clears
// the set-id bits.
int TakeAttributes(const std::string& path, const struct stat& old) {
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return DosErrorFromErrno(errno, true);
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::chown(path.c_str(), old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid) {
      (void)::chown(path.c_str(), static_cast<uid_t>(-1), old.st_gid);
    }
  }
  if (::chmod(path.c_str(), old.st_mode & 07777) != 0) return DosErrorFromErrno(errno, true);
  return 0;
}

}  // namespace

std::string LinkTarget(std::string_view dos_name) {
  const ResolvedName r = ResolveExisting(dos_name);
  if (r.error != 0) return std::string(dos_name);
  const std::string final_path = FinalPath(r.path);
  if (final_path == r.path) return std::string(dos_name);
  // Only a path that has a code page 437 form and no '\\' can be named in
  // DOS terms; another stays the link's own name.
  const std::string cp437 = Utf8ToCp437(final_path);
  if (Cp437ToUtf8(cp437) != final_path || final_path.find('\\') != std::string::npos) {
    return std::string(dos_name);
  }
  return cp437;
}

int RenameFile(std::string_view from_dos_name, std::string_view to_dos_name) {
  if (int err = Fault(FileCall::kRename, from_dos_name, -1, 0, to_dos_name); err != 0) return err;
  ResolvedName from = ResolveExisting(from_dos_name);
  if (from.error != 0) return from.error;
  ResolvedName to = ResolveForCreate(to_dos_name);
  if (to.error != 0) return to.error;
  // A link stays a link: the file it names is the one replaced.
  const std::string target = FinalPath(to.path);
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (const int err = TakeAttributes(from.path, old); err != 0) return err;
  }
  // rename() replaces an existing target in one step: a reader sees the old
  // file or the new one, never neither.
  if (::rename(from.path.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno, true);
  return 0;
}

bool NameTooLong(std::string_view dos_name) {
  if (Cp437ToUtf8(dos_name).size() >= PATH_MAX) return true;
  // Each component in its host spelling, where a code page 437 letter
  // above 127 takes two or three bytes.
  std::size_t run = 0;
  for (const char c : dos_name) {
    if (c == '/' || c == '\\') {
      run = 0;
      continue;
    }
    run += Cp437ToUtf8(std::string_view(&c, 1)).size();
    if (run > NAME_MAX) return true;
  }
  return false;
}

bool FileExists(std::string_view dos_name) {
  ResolvedName r = ResolveExisting(dos_name);
  if (r.error != 0) return false;
  struct stat st {};
  return ::stat(r.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int RefuseNonRegular(std::string_view dos_name) {
  ResolvedName r = ResolveExisting(dos_name);
  if (r.error != 0) return 0;
  struct stat st {};
  if (::stat(r.path.c_str(), &st) != 0) return 0;
  return S_ISREG(st.st_mode) ? 0 : kDosAccessDenied;
}

// ---------------------------------------------------------------- TextReader

void TextReader::Reset() {
  buf_.clear();
  pos_ = 0;
  eof_ = false;
  too_long_ = false;
}

int TextReader::Open(std::string_view dos_name) {
  Reset();
  error_ = file_.Open(dos_name, OpenMode::kRead);
  return error_;
}

int TextReader::OpenHandle(int fd) {
  Reset();
  error_ = file_.Duplicate(fd, OpenMode::kRead);
  return error_;
}

int TextReader::Rewind() {
  Reset();
  error_ = file_.Seek(0);
  return error_;
}

int TextReader::Fill() {
  const std::size_t old = buf_.size();
  buf_.resize(old + kTextChunk);
  std::size_t got = 0;
  // One read: a terminal gives a typed line at a time, and the end of the
  // input typed there (^D) must be seen as soon as it comes.
  const int err = file_.ReadAvailable(buf_.data() + old, kTextChunk, &got);
  buf_.resize(old + got);
  if (err != 0) return err;
  if (got == 0) eof_ = true;
  return 0;
}

bool TextReader::ReadLine(std::string* line) {
  line->clear();
  if (error_ != 0 || too_long_) return false;
  if (!file_.IsOpen()) {
    error_ = kDosInvalidHandle;
    return false;
  }
  bool any = false;  // the line has at least its line end or one byte
  bool cut = false;  // longer than kMaxTextLine: the rest is skipped
  std::size_t length = 0;  // bytes of the line so far, kept or skipped
  for (;;) {
    const std::size_t nl = buf_.find('\n', pos_);
    const std::size_t end = nl == std::string::npos ? buf_.size() : nl;
    if (end > pos_) {
      any = true;
      const std::size_t room = kMaxTextLine - line->size();
      const std::size_t take = std::min(room, end - pos_);
      line->append(buf_, pos_, take);
      if (take < end - pos_) cut = true;
      length += end - pos_;
      if (length > kMaxSkippedLine) {
        // No line end in sight: the text ends with this cut line.
        too_long_ = true;
        buf_.clear();
        pos_ = 0;
        break;
      }
    }
    if (nl != std::string::npos) {
      pos_ = nl + 1;
      any = true;
      break;
    }
    buf_.clear();
    pos_ = 0;
    if (eof_) break;
    if (int err = Fill(); err != 0) {
      error_ = err;
      return false;
    }
  }
  if (!any) return false;
  if (!cut && !line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool TextReader::AtEof() {
  if (too_long_) return false;  // the rest is there, only not read
  if (error_ != 0 || !file_.IsOpen()) return true;
  if (pos_ < buf_.size()) return false;
  if (eof_) return true;
  buf_.clear();
  pos_ = 0;
  if (int err = Fill(); err != 0) {
    error_ = err;
    return true;
  }
  return buf_.empty() && eof_;
}

int TextReader::Close() {
  Reset();
  error_ = 0;
  return file_.IsOpen() ? file_.Close() : kDosInvalidHandle;
}

// ---------------------------------------------------------------- TextWriter

TextWriter::~TextWriter() {
  if (file_.IsOpen()) Close();
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    if (file_.IsOpen()) Close();
    file_ = std::move(other.file_);
    buf_ = std::move(other.buf_);
    other.buf_.clear();
  }
  return *this;
}

int TextWriter::Create(std::string_view dos_name) {
  if (file_.IsOpen()) Close();
  buf_.clear();
  return file_.Create(dos_name);
}

int TextWriter::FlushBuffer() {
  if (buf_.empty()) return 0;
  const int err = file_.Write(buf_.data(), buf_.size());
  buf_.clear();
  return err;
}

int TextWriter::Write(std::string_view text) {
  if (!file_.IsOpen()) return kDosInvalidHandle;
  buf_.append(text);
  return buf_.size() >= kTextChunk ? FlushBuffer() : 0;
}

int TextWriter::WriteLine(std::string_view text) {
  if (int err = Write(text); err != 0) return err;
  return Write("\r\n");
}

int TextWriter::Close() {
  if (!file_.IsOpen()) return kDosInvalidHandle;
  const int err = FlushBuffer();
  const int close_err = file_.Close();
  return err != 0 ? err : close_err;
}

}  // namespace platform
