/*
 * Gives access to the BBS data files as whole fixed-size records, through one shared state that
 * holds the open files, the configuration and what is known of file sizes. Opening starts with the
 * configuration, because the data directory and the version read from it decide where the other
 * files are sought and whether the index is accepted. Reads either end the program on a missing
 * record or report it to the caller, depending on the file; writes meet in one routine that also
 * keeps the remembered size right. A file must be open before it is locked, and sizes are
 * remembered only between locking and unlocking.
 */
#include "mail/bbs_files.h"

#include <algorithm>
#include <vector>

#include "mail/io_error.h"
#include "mail/record_bytes.h"
#include "mail/terminal_output.h"
#include "platform/dos_error.h"
#include "platform/lock.h"
#include "platform/runtime.h"

namespace mail::bbs {

namespace {

BbsState g_state;

// No range check here: n must be 0..4. IsOpen tests the range before it calls this, so an
// unchecked number goes there first.
platform::File& FileOf(int n) { return g_state.files[static_cast<std::size_t>(n)]; }
const std::string& NameOf(int n) { return g_state.names[static_cast<std::size_t>(n)]; }

// Returned by reference because callers also store through it; -1 means the size has to be asked
// for.
std::int64_t& LockedSize(int n) { return g_state.locked_size[static_cast<std::size_t>(n)]; }

// Whole records of an open file; an unreadable size ends the program. Under
// the file's lock the size is taken once and then kept (WriteWhole).
std::int64_t RecordCount(int file_number, std::size_t record_size) {
  platform::File& file = FileOf(file_number);
  if (!file.IsOpen()) return 0;
  std::int64_t size = LockedSize(file_number);
  if (size < 0) {
    if (int err = file.Size(&size); err != 0) FailIo(err, NameOf(file_number));
    // Without the lock another process may lengthen the file between two calls, so the size is
    // then asked for each time.
    if (g_state.locked[static_cast<std::size_t>(file_number)]) LockedSize(file_number) = size;
  }
  // The division drops an incomplete last record: a USER.BBS of 400 bytes holds 400 / 176 = 2
  // records, and the 48 bytes left over are not counted.
  return size / static_cast<std::int64_t>(record_size);
}

// Offset of record n of `size` bytes; record numbers of these files are
// at most 32 bits, so this never overflows.
std::int64_t OffsetOf(std::int64_t n, std::size_t size) { return n * static_cast<std::int64_t>(size); }

// Reads a whole record that must be in the file.
void ReadWhole(int file_number, std::int64_t n, std::span<std::uint8_t> out) {
  platform::File& file = FileOf(file_number);
  // The plain file name is used because names[] is filled only by a successful open and may still
  // be empty here.
  if (!file.IsOpen()) FailIo(platform::kDosFileNotOpen, kFileNames[static_cast<std::size_t>(file_number)]);
  std::size_t got = 0;
  int err = n < 0 ? platform::kDosDiskReadError
                  : file.ReadAt(OffsetOf(n, out.size()), out.data(), out.size(), &got);
  // A read that stops at the end of the file reports no error of its own, so the byte count has to
  // be compared as well.
  if (err == 0 && got != out.size()) err = platform::kDosDiskReadError;
  if (err != 0) FailIo(err, NameOf(file_number));
}

// Reads record n when the file holds all of it: true; false when the file
// ends before the record's end (the record is then not in the file, as the
// record count says). One read, no question for the size.
bool ReadIfWhole(int file_number, std::int64_t n, std::span<std::uint8_t> out) {
  platform::File& file = FileOf(file_number);
  if (!file.IsOpen()) return false;
  std::size_t got = 0;
  const std::int64_t offset = OffsetOf(n, out.size());
  // Only a real read error ends the program; a short read is an ordinary answer and is handled
  // below.
  if (int err = file.ReadAt(offset, out.data(), out.size(), &got); err != 0) {
    FailIo(err, NameOf(file_number));
  }
  if (got != out.size()) return false;
  std::int64_t& reach = g_state.locked_reach[static_cast<std::size_t>(file_number)];
  if (g_state.locked[static_cast<std::size_t>(file_number)]) {
    // The end of the furthest record read so far: record 9 of 96 bytes gives 960. The maximum
    // keeps a later read of a lower record from shrinking it.
    reach = std::max(reach, offset + static_cast<std::int64_t>(out.size()));
  }
  return true;
}

// True when record n of `size` bytes may be written: it lies inside the
// file or just after its end. Under the lock a record read whole before
// answers without asking for the file's size.
bool MayWrite(int file_number, std::int64_t n, std::size_t size) {
  if (n < 0) return false;
  // Equality counts, since a record that starts where the known part ends is either inside the
  // file or appended to it: with a reach of 960, record 10 of 96 bytes starts at 960 and is
  // allowed.
  if (g_state.locked[static_cast<std::size_t>(file_number)] &&
      OffsetOf(n, size) <= g_state.locked_reach[static_cast<std::size_t>(file_number)]) {
    return true;
  }
  // n equal to the count appends. If the file ends in an incomplete record, the write starts at
  // that record's beginning: with 400 bytes and 176-byte records, record 2 goes to offset 352.
  return n <= RecordCount(file_number, size);
}

// The caller keeps n at or below the record count; WriteUser does so with MayWrite. Only a
// negative n is refused here.
void WriteWhole(int file_number, std::int64_t n, std::span<const std::uint8_t> rec) {
  platform::File& file = FileOf(file_number);
  if (!file.IsOpen()) FailIo(platform::kDosFileNotOpen, kFileNames[static_cast<std::size_t>(file_number)]);
  const std::int64_t offset = OffsetOf(n, rec.size());
  if (int err = n < 0 ? platform::kDosDiskWriteError : file.WriteAt(offset, rec.data(), rec.size());
      err != 0) {
    // What reached the file is not known: ask for the size again.
    LockedSize(file_number) = -1;
    FailIo(err, NameOf(file_number));
  }
  std::int64_t& size = LockedSize(file_number);
  // Only a known size is moved, and only upward: with 960 bytes, writing record 10 of 96 bytes
  // makes it 1056, while rewriting record 3 leaves it alone. An unknown size stays -1 and is asked
  // for at the next count.
  if (size >= 0 && offset + static_cast<std::int64_t>(rec.size()) > size) {
    size = offset + static_cast<std::int64_t>(rec.size());
  }
}

// Opens file_number as directory + its name; a failure is kept for the
// detail line.
bool OpenAt(int file_number, const std::string& directory) {
  const std::string base = kFileNames[static_cast<std::size_t>(file_number)];
  // No separator is added, so the directory must bring its own: "DATA" would give "DATAUSER.BBS".
  const std::string name = directory + base;
  platform::File& file = FileOf(file_number);
  if (const int err = file.Open(name, platform::OpenMode::kReadWrite); err != 0) {
    // Failures of the same file add up, so that both directories tried by OpenDataFile appear in
    // the detail line; a different file starts a new list.
    if (g_state.failed_file != base) {
      g_state.failed_file = base;
      g_state.failed_attempts.clear();
    }
    bool tried = false;
    // When DataPath and the -p directory are the same text, the directory is listed once, with the
    // error of its first attempt.
    for (const auto& a : g_state.failed_attempts) tried = tried || a.first == directory;
    if (!tried) g_state.failed_attempts.emplace_back(directory, err);
    return false;
  }
  g_state.names[static_cast<std::size_t>(file_number)] = name;
  // Success in the second directory also wipes the failure noted for the first.
  g_state.failed_file.clear();
  g_state.failed_attempts.clear();
  return true;
}

// A data file: DataPath first, then the -p directory.
bool OpenDataFile(int file_number, std::string_view config_path) {
  return OpenAt(file_number, g_state.data_path) || OpenAt(file_number, std::string(config_path));
}

std::string DirectoryName(const std::string& directory) {
  return directory.empty() ? "the current directory" : directory;
}

}  // namespace

BbsState& State() { return g_state; }

int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    // FindUser chooses its branch by this order, so it must match the order in which the tree was
    // built.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The common part is equal, so length decides: "ANN" against "ANNA" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string UserName(const UserRecord& user) { return bytes::GetText(user.bytes, kUserName, kUserNameSize); }
void SetUserName(UserRecord* user, std::string_view name) {
  bytes::PutText(user->bytes, kUserName, kUserNameSize, name);
}
std::uint8_t UserCheckByte(const UserRecord& user) { return bytes::GetByte(user.bytes, kUserCheckByte); }
std::uint16_t UserFirstMessage(const UserRecord& user) { return bytes::GetWord(user.bytes, kUserFirstMessage); }
std::uint16_t UserLastMessage(const UserRecord& user) { return bytes::GetWord(user.bytes, kUserLastMessage); }
void SetUserFirstMessage(UserRecord* user, std::uint16_t n) { bytes::PutWord(user->bytes, kUserFirstMessage, n); }
void SetUserLastMessage(UserRecord* user, std::uint16_t n) { bytes::PutWord(user->bytes, kUserLastMessage, n); }
std::uint16_t UserLeftChild(const UserRecord& user) { return bytes::GetWord(user.bytes, kUserLeftChild); }
std::uint16_t UserRightChild(const UserRecord& user) { return bytes::GetWord(user.bytes, kUserRightChild); }

UserRecord DeletedUserRecord() {
  UserRecord user;
  SetUserName(&user, kDeletedUserName);
  bytes::PutWord(user.bytes, kUserLeftChild, 0xFFFF);
  return user;
}

std::string SubboardName(const IndexRecord& index) {
  return bytes::GetText(index.bytes, kIndexName, kIndexNameSize);
}
std::uint16_t IndexMessageCount(const IndexRecord& index) {
  return bytes::GetWord(index.bytes, kIndexMessageCount);
}
std::uint16_t IndexHighestNumber(const IndexRecord& index) {
  return bytes::GetWord(index.bytes, kIndexHighestNumber);
}
std::uint16_t IndexEntry(const IndexRecord& index, int i) {
  // The check keeps the offset inside the record: entry 1 lies at 33 and entry 480 at 991, but an
  // i of 497 would give 1025, past the 1024 bytes.
  if (i < 1 || i > kIndexMaxMessages) return 0;
  return bytes::GetWord(index.bytes, IndexEntryOffset(i));
}

OpenStatus TryOpenBbsFiles(FileSet files, std::string_view config_path) {
  CloseBbsFiles();
  // Reset even when the set leaves out CONFIG.BBS: the data directory is then empty and the
  // version 0, so SYSTEM.BBS is skipped and INDEX.BBS refused.
  g_state.config = ConfigRecord{};
  g_state.data_path.clear();
  g_state.version = 0;
  g_state.failed_file.clear();
  g_state.failed_attempts.clear();
  auto wanted = [files](int n) { return (files & FileBit(n)) != 0; };
  // Closing leaves failed_file and failed_attempts alone, so OpenFailureDetail can still be called
  // after the failure.
  auto fail = [](OpenStatus status) {
    CloseBbsFiles();
    return status;
  };

  if (wanted(kConfigFile)) {
    if (!OpenAt(kConfigFile, std::string(config_path))) {
      return fail(OpenStatus::kUnableToOpen);
    }
    // A short or failed read leaves zeros in the rest of the record.
    std::size_t got = 0;
    (void)FileOf(kConfigFile).ReadAt(0, g_state.config.bytes.data(), kConfigRecordSize, &got);
    auto& cfg = g_state.config.bytes;
    if (bytes::GetWord(cfg, kConfigKeptWord1) != 1 || bytes::GetWord(cfg, kConfigKeptWord2) != 1) {
      bytes::PutWord(cfg, kConfigKeptWord1, 1);
      bytes::PutWord(cfg, kConfigKeptWord2, 1);
      // The whole record is written, so a CONFIG.BBS shorter than 1404 bytes grows to that length,
      // filled with zeros.
      WriteWhole(kConfigFile, 0, cfg);
    }
    g_state.data_path = bytes::GetText(cfg, kConfigDataPath, kConfigDataPathSize);
    g_state.version = bytes::GetInt(cfg, kConfigVersion);
  }

  if (wanted(kSystemFile) && g_state.version > 0 && !OpenDataFile(kSystemFile, config_path)) {
    return fail(OpenStatus::kUnableToOpen);
  }
  if (wanted(kUserFile) && !OpenDataFile(kUserFile, config_path)) {
    return fail(OpenStatus::kUnableToOpen);
  }
  if (wanted(kIndexFile)) {
    // Tested before the open, so an old configuration is reported as a version mismatch even if
    // INDEX.BBS is missing too: 161 is refused, 162 goes on.
    if (g_state.version < kMinimumVersion) return fail(OpenStatus::kVersionMismatch);
    if (!OpenDataFile(kIndexFile, config_path)) return fail(OpenStatus::kUnableToOpen);
  }
  if (wanted(kMessageFile) && !OpenDataFile(kMessageFile, config_path)) {
    return fail(OpenStatus::kUnableToOpen);
  }
  return OpenStatus::kOk;
}

void OpenBbsFiles(FileSet files, std::string_view config_path) {
  switch (TryOpenBbsFiles(files, config_path)) {
    case OpenStatus::kOk:
      return;
    case OpenStatus::kUnableToOpen:
      term::WriteLine("Unable to open system files!");
      term::WriteLine(OpenFailureDetail());
      break;
    case OpenStatus::kVersionMismatch:
      term::WriteLine("Version mismatch - Please run CONFIG program");
      break;
  }
  CloseBbsFiles();
  term::FlushOutput();
  platform::Halt(1);
}

std::string OpenFailureDetail() {
  const auto& attempts = g_state.failed_attempts;
  if (attempts.empty()) return g_state.failed_file + " could not be opened";
  bool one_reason = true;
  // If all attempts failed for the same reason it is given once at the end of the line; otherwise
  // each directory carries its own in parentheses.
  for (const auto& a : attempts) one_reason = one_reason && a.second == attempts.front().second;
  std::string line = g_state.failed_file + " could not be opened in ";
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    if (i > 0) line += " or ";
    line += DirectoryName(attempts[i].first);
    if (!one_reason) line += " (" + platform::DosErrorReason(attempts[i].second) + ")";
  }
  if (one_reason) line += ": " + platform::DosErrorReason(attempts.front().second);
  return line;
}

void CloseBbsFiles() {
  for (auto& file : g_state.files) {
    if (file.IsOpen()) (void)file.Close();
  }
  // Closing drops the locks, so sizes learned under them no longer hold. The configuration, data
  // path and version stay readable until the next open.
  g_state.locked.fill(false);
  g_state.locked_size.fill(-1);
  g_state.locked_reach.fill(0);
}

bool IsOpen(int file_number) {
  // The range is tested first, since FileOf would index outside the array for any other number.
  return file_number >= 0 && file_number < kFileCount && FileOf(file_number).IsOpen();
}

bool IsBbsFileName(std::string_view dos_name) {
  for (const platform::File& file : g_state.files) {
    if (file.SameFileAsName(dos_name)) return true;
  }
  return false;
}

bool IsBbsFileHandle(int fd) {
  for (const platform::File& file : g_state.files) {
    if (file.SameFileAsHandle(fd)) return true;
  }
  return false;
}

const ConfigRecord& Config() { return g_state.config; }
bool GraphicsFlag() { return bytes::GetByte(g_state.config.bytes, kConfigGraphics) != 0; }
std::int16_t ConfigVersion() { return g_state.version; }
const std::string& DataPath() { return g_state.data_path; }

std::int32_t UserRecordCount() {
  const std::int64_t count = RecordCount(kUserFile, kUserRecordSize);
  // Capped because the division yields 64 bits and the result is a signed 32-bit number.
  return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

UserRecord ReadUser(std::int32_t n) {
  UserRecord user;
  // One read settles whether the record exists, so the file cannot change between a count and the
  // read. A record only partly in the file also counts as deleted.
  if (n < 0 || !ReadIfWhole(kUserFile, n, user.bytes)) return DeletedUserRecord();
  return user;
}

void WriteUser(std::int32_t n, const UserRecord& user) {
  // (n > UserRecordCount(), UserRecordCount() capped at 2^31 - 1.)
  if (!MayWrite(kUserFile, n, kUserRecordSize)) return;
  WriteWhole(kUserFile, n, user.bytes);
}

FoundUser FindUser(std::string_view name) {
  FoundUser found;
  // Nodes already walked: a damaged tree that leads back ends the walk. A
  // node is a record number of 16 bits; one that is not wholly in the file
  // ends the walk too.
  std::vector<bool> seen(std::size_t{1} << 16, false);
  std::uint16_t node = 1;
  while (node != 0) {
    // There are 65536 flags, one for each 16-bit record number, so each record is read at most
    // once and the walk must end.
    if (seen[node]) return FoundUser{};
    seen[node] = true;
    UserRecord user;
    if (!ReadIfWhole(kUserFile, node, user.bytes)) return FoundUser{};
    const int order = CompareNames(name, UserName(user));
    if (order == 0) {
      found.number = node;
      found.record = user;
      return found;
    }
    // A name sorting before the node's goes left: "BOB" at a node "MIKE" compares as -1 and takes
    // the left child. A child of 0 means none and ends the loop with number 0.
    node = order < 0 ? UserLeftChild(user) : UserRightChild(user);
  }
  return FoundUser{};
}

IndexRecord ReadIndex(int n) {
  IndexRecord index;
  // Unlike users and messages, a missing index record has no substitute: ReadWhole ends the
  // program.
  ReadWhole(kIndexFile, n, index.bytes);
  return index;
}

void WriteIndex(int n, const IndexRecord& index) { WriteWhole(kIndexFile, n, index.bytes); }

std::uint32_t MessageRecordCount() {
  const std::int64_t count = RecordCount(kMessageFile, kMessageRecordSize);
  return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
}

MessageRecord ReadMessageRecord(std::uint16_t n) {
  MessageRecord rec;
  // Cleared again after a failed read, because a short one may already have put the start of an
  // incomplete record into the buffer.
  if (!ReadIfWhole(kMessageFile, n, rec.bytes)) rec = MessageRecord{};
  return rec;
}

void WriteMessageRecord(std::uint16_t n, const MessageRecord& record) {
  WriteWhole(kMessageFile, n, record.bytes);
}

void LockFile(int file_number) {
  if (!IsOpen(file_number)) return;
  // Only a lock really held lets the size be kept.
  const bool held = platform::LockWholeFile(FileOf(file_number).fd()) == 0;
  // If the lock was not obtained the work still goes on, but locked stays false and each count
  // asks for the size anew.
  g_state.locked[static_cast<std::size_t>(file_number)] = held;
  LockedSize(file_number) = -1;
  g_state.locked_reach[static_cast<std::size_t>(file_number)] = 0;
}

void UnlockFile(int file_number) {
  if (!IsOpen(file_number)) return;
  // Other processes may change the file's length once the lock is gone, so everything learned
  // under it is forgotten.
  g_state.locked[static_cast<std::size_t>(file_number)] = false;
  LockedSize(file_number) = -1;
  g_state.locked_reach[static_cast<std::size_t>(file_number)] = 0;
  (void)platform::UnlockWholeFile(FileOf(file_number).fd());
}

}  // namespace mail::bbs
