// The BBS's data files as korval uses them: finding and opening them, the
// configuration record, the user file with its name tree, the subboard index
// and raw access to the 96-byte records of the message base.
//
// The files belong to the BBS. A record is read whole and written back
// whole; only the fields listed below are looked at or changed, every other
// byte is kept as read. All files are files of fixed-size records numbered
// from 0; numbers are little-endian, texts length-prefixed (record_bytes.h).
//
// Each file is opened once and stays open until CloseBbsFiles. The locks of
// LockFile are fcntl locks, which belong to the process and vanish when any
// descriptor of the file is closed: never open one of these files a second
// time while the run goes on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace mail::bbs {

// File numbers, as OpenBbsFiles, LockFile and UnlockFile take them.
enum FileNumber : int {
  kConfigFile = 0,   // CONFIG.BBS
  kSystemFile = 1,   // SYSTEM.BBS (only opened)
  kUserFile = 2,     // USER.BBS
  kIndexFile = 3,    // INDEX.BBS
  kMessageFile = 4,  // MESSAGE.BBS
};
constexpr int kFileCount = 5;

// A set of file numbers: bit n for file n.
using FileSet = unsigned;
constexpr FileSet FileBit(int file_number) { return 1u << file_number; }
constexpr FileSet kAllBbsFiles = 0x1Fu;

constexpr std::array<const char*, kFileCount> kFileNames = {
    "CONFIG.BBS", "SYSTEM.BBS", "USER.BBS", "INDEX.BBS", "MESSAGE.BBS"};

constexpr std::size_t kConfigRecordSize = 1404;
constexpr std::size_t kSystemRecordSize = 336;
constexpr std::size_t kUserRecordSize = 176;
constexpr std::size_t kIndexRecordSize = 1024;
constexpr std::size_t kMessageRecordSize = 96;

// The lowest configuration version this program works with.
constexpr std::int16_t kMinimumVersion = 162;

// ConfigRecord: CONFIG.BBS record 0 (1404 bytes).
//
//  offset size meaning
//     128    1 non-zero: the screen may show graphics characters
//     130    2 word kept at 1 by this program
//     132    2 word kept at 1 by this program
//     521   86 DataPath: directory of the other files, text of at most 85
//              characters, used unchanged as a prefix (ends in \ or empty)
//     846    2 configuration version, signed
//  everything else: the BBS's, kept as read
struct ConfigRecord {
  std::array<std::uint8_t, kConfigRecordSize> bytes{};
};
constexpr std::size_t kConfigGraphics = 128;
constexpr std::size_t kConfigKeptWord1 = 130;
constexpr std::size_t kConfigKeptWord2 = 132;
constexpr std::size_t kConfigDataPath = 521;
constexpr std::size_t kConfigDataPathSize = 86;
constexpr std::size_t kConfigVersion = 846;

// UserRecord: one USER.BBS record per user (176 bytes). Record 1 is the
// sysop and the root of the name tree.
//
//  offset size meaning
//       0   26 user name, text of at most 25 characters, upper case
//      50    1 UserCheckByte: copied into each header the user sends; a header
//              whose copy differs came from an earlier holder of the record
//     108    2 record number of the first message of the mailbox, 0 if empty
//     110    2 record number of the last message of the mailbox
//     172    2 left child in the name tree (names sorting before), 0 if none
//     174    2 right child in the name tree (names sorting after), 0 if none
//  everything else: the BBS's, kept as read
struct UserRecord {
  std::array<std::uint8_t, kUserRecordSize> bytes{};
};
constexpr std::size_t kUserName = 0;
constexpr std::size_t kUserNameSize = 26;
constexpr std::size_t kUserCheckByte = 50;
constexpr std::size_t kUserFirstMessage = 108;
constexpr std::size_t kUserLastMessage = 110;
constexpr std::size_t kUserLeftChild = 172;
constexpr std::size_t kUserRightChild = 174;

// The name ReadUser gives for a record outside the file.
constexpr std::string_view kDeletedUserName = "<deleted user>";

// IndexRecord: INDEX.BBS record n for subboard n (1024 bytes); letters A..X
// are subboards 1..24.
//
//  offset size    meaning
//       1 28      subboard name, length-prefixed, ending before offset 29
//      29  2      number of messages on the subboard, at most 480
//      31  2      highest message number given on this subboard
//      33  2x480  header record numbers in MESSAGE.BBS, oldest first; entry i
//                 (from 1) at offset 31 + 2 i
//  everything else: the BBS's, kept as read
struct IndexRecord {
  std::array<std::uint8_t, kIndexRecordSize> bytes{};
};
constexpr std::size_t kIndexName = 1;
constexpr std::size_t kIndexNameSize = 28;
constexpr std::size_t kIndexMessageCount = 29;
constexpr std::size_t kIndexHighestNumber = 31;
constexpr int kIndexMaxMessages = 480;
// Offset of entry i (1..480) of the message list.
constexpr std::size_t IndexEntryOffset(int i) { return 31 + 2 * static_cast<std::size_t>(i); }

// One 96-byte record of MESSAGE.BBS; its layouts (control record, header,
// text block) belong to the message base.
struct MessageRecord {
  std::array<std::uint8_t, kMessageRecordSize> bytes{};
};

// The order of the user tree of USER.BBS: names compared byte by byte, a
// prefix first; below zero when a sorts before b, zero when they are equal.
int CompareNames(std::string_view a, std::string_view b);

// Field accessors of the user record.
std::string UserName(const UserRecord& user);
void SetUserName(UserRecord* user, std::string_view name);
std::uint8_t UserCheckByte(const UserRecord& user);
std::uint16_t UserFirstMessage(const UserRecord& user);
std::uint16_t UserLastMessage(const UserRecord& user);
void SetUserFirstMessage(UserRecord* user, std::uint16_t n);
void SetUserLastMessage(UserRecord* user, std::uint16_t n);
std::uint16_t UserLeftChild(const UserRecord& user);
std::uint16_t UserRightChild(const UserRecord& user);

// All 176 bytes zero, the name "<deleted user>", check byte 0, left child
// -1 (all bits set).
UserRecord DeletedUserRecord();

// Field accessors of the index record.
std::string SubboardName(const IndexRecord& index);
std::uint16_t IndexMessageCount(const IndexRecord& index);
std::uint16_t IndexHighestNumber(const IndexRecord& index);
// Entry i, 1..480; 0 for i outside that range.
std::uint16_t IndexEntry(const IndexRecord& index, int i);

// Outcome of opening the files (OpenBbsFiles writes the message and ends).
enum class OpenStatus { kOk, kUnableToOpen, kVersionMismatch };

// The unit's state: open files, the configuration kept in memory.
struct BbsState {
  std::array<platform::File, kFileCount> files;  // open when IsOpen()
  std::array<std::string, kFileCount> names;     // the name each was opened by
  ConfigRecord config;                           // CONFIG.BBS record 0 as read (and kept)
  std::string data_path;                         // the DataPath text of the record
  std::int16_t version = 0;                      // configuration version
  // The size of each file while this process holds its lock, -1 when not
  // known: nobody else changes a locked file, so it is asked for once per
  // lock and then kept up to date by the writes.
  std::array<std::int64_t, kFileCount> locked_size{-1, -1, -1, -1, -1};
  // While locked: the file is known to be at least this long (from the
  // records read whole under the lock), 0 when nothing is known.
  std::array<std::int64_t, kFileCount> locked_reach{};
  std::array<bool, kFileCount> locked{};
  // The file that could not be opened (kUnableToOpen): its name, each
  // directory it was looked for in ("" the current directory) and the DOS
  // error each attempt gave.
  std::string failed_file;
  std::vector<std::pair<std::string, int>> failed_attempts;
};
BbsState& State();

// Opens the files of `files`: CONFIG.BBS as config_path + "CONFIG.BBS" only;
// its record 0 is read (zeros where the file is short); the two words at
// 130 and 132 are set to 1 and the record written back unless both are
// already 1. The others are opened as DataPath + name, and failing that as
// config_path + name; SYSTEM.BBS only for a version above 0; a version below
// 162 is refused before INDEX.BBS. On failure every file is closed again.
OpenStatus TryOpenBbsFiles(FileSet files, std::string_view config_path);
// The line that follows "Unable to open system files!": the file, the
// directories tried and the reason, e.g. "MESSAGE.BBS could not be opened
// in /srv/bbs/data/ or /srv/bbs/: file not found".
std::string OpenFailureDetail();
// TryOpenBbsFiles; on failure writes "Unable to open system files!" and the
// detail line, or
// "Version mismatch - Please run CONFIG program" to the screen, closes every
// file and ends the program with exit code 1.
void OpenBbsFiles(FileSet files, std::string_view config_path);
// Closes every file, ignoring errors (releases all locks).
void CloseBbsFiles();
bool IsOpen(int file_number);
// True when the existing file of that name, or the file descriptor fd is
// open on, is one of the open BBS files (the same file, whatever the name's
// case or path).
bool IsBbsFileName(std::string_view dos_name);
bool IsBbsFileHandle(int fd);

const ConfigRecord& Config();
bool GraphicsFlag();
std::int16_t ConfigVersion();
const std::string& DataPath();

// Number of whole records in USER.BBS.
std::int32_t UserRecordCount();
// Record n, or DeletedUserRecord() for n < 0 or n >= UserRecordCount().
UserRecord ReadUser(std::int32_t n);
// Writes record n when 0 <= n <= UserRecordCount() (equal appends);
// otherwise does nothing.
void WriteUser(std::int32_t n, const UserRecord& user);

struct FoundUser {
  std::uint16_t number = 0;  // 0: not found
  UserRecord record;         // the user's record when found
};
// Walks the name tree from record 1 comparing byte by byte (a prefix sorts
// first); exact, no case folding or trimming. A walk that leaves the file or
// comes back to a record already seen ends without a result.
FoundUser FindUser(std::string_view name);

// Subboard index record n (0..24). A record missing from the file is an I/O
// error (the run-time's report ends the program).
IndexRecord ReadIndex(int n);
void WriteIndex(int n, const IndexRecord& index);

// Number of whole records of MESSAGE.BBS.
std::uint32_t MessageRecordCount();
// Record n; at or beyond the end of the file, 96 zero bytes.
MessageRecord ReadMessageRecord(std::uint16_t n);
// Writes record n (n equal to the count appends).
void WriteMessageRecord(std::uint16_t n, const MessageRecord& record);

// Bracket each update of a shared record (files 2, 3, 4). LockFile waits for
// an exclusive advisory lock; no caller tests a result. A file that is not
// open is skipped. While the lock is held the file's size is asked for only
// once (the record counts above come from it).
void LockFile(int file_number);
void UnlockFile(int file_number);

}  // namespace mail::bbs
