// The toolkit's shared state: the variables through which the toolkit's
// units (table engine, index engine, data entry, BROWSE) reach each other,
// the two slot tables by which the table engine and the index engine call
// each other without being linked to each other, and two text helpers.
//
// Start order of a program built on the toolkit: StartSharedState(), then
// toolkit::table::StartTableEngine(), then data entry and screen images,
// then the index engine (which refuses to start while TableEnginePresent is
// false), then BROWSE.
//
// Texts are code page 437 bytes in std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace toolkit {

// The program-supplied procedure that makes the key (fixed length 1 to
// 100) of the record in the current work area, in one of two forms: a
// function that returns the key, or one that writes it into the text it is
// given, replacing what that holds. The second lets the engine keep one
// text for every key it asks for (Index_On over a million records then
// allocates nothing per key). A KeyMaker is made from either function, or
// from a capture-less lambda of either shape, and is called the same way
// whatever it holds; a default or nullptr KeyMaker holds none.
using KeyReturner = std::string (*)();
using KeyWriter = void (*)(std::string& key);

class KeyMaker {
 public:
  constexpr KeyMaker() = default;
  constexpr KeyMaker(std::nullptr_t) {}
  template <class F>
    requires std::is_convertible_v<F, KeyReturner>
  constexpr KeyMaker(F f) : returner_(f) {}
  template <class F>
    requires std::is_convertible_v<F, KeyWriter> && (!std::is_convertible_v<F, KeyReturner>)
  constexpr KeyMaker(F f) : writer_(f) {}

  // The key. Without a function held, an empty text.
  std::string operator()() const {
    std::string key;
    Into(key);
    return key;
  }
  // The key into `key` (its room kept where the function writes it there).
  void Into(std::string& key) const {
    if (writer_ != nullptr) {
      writer_(key);
    } else if (returner_ != nullptr) {
      key = returner_();
    } else {
      key.clear();
    }
  }

  explicit constexpr operator bool() const { return returner_ != nullptr || writer_ != nullptr; }
  friend constexpr bool operator==(const KeyMaker&, const KeyMaker&) = default;
  friend constexpr bool operator==(const KeyMaker& k, std::nullptr_t) { return !k; }

 private:
  KeyReturner returner_ = nullptr;
  KeyWriter writer_ = nullptr;
};

// Slots filled by the index engine at its start-up. The table engine calls
// slots 1 to 14 only while IndexEnginePresent is true and only after
// HasIndex has answered true (toolkit/table/table.h says which operation
// calls which slot, and in which order).
struct IndexHooks {
  bool (*HasIndex)() = nullptr;                         // 0: an index is open in the current area
  void (*SyncIndexToRecord)() = nullptr;                // 1: index on the current record / its end
  std::int32_t (*FindNextRec)() = nullptr;              // 2: next record in key order (same at end)
  std::int32_t (*FindPriorRec)() = nullptr;             // 3: previous record (same at start)
  std::int32_t (*FindFirstRec)() = nullptr;             // 4: first record in key order
  std::int32_t (*FindLastRec)() = nullptr;              // 5: last record in key order
  bool (*IndexAtEnd)() = nullptr;                       // 6: index stands past its last key
  bool (*IndexAtStart)() = nullptr;                     // 7: index stands before its first key
  void (*AddRecordKeys)() = nullptr;                    // 8: keys of the record just appended
  std::string (*IndexFileName)(std::uint8_t& order) = nullptr;  // 9: file of order n (browser)
  void (*SaveCurrentKeys)() = nullptr;                  // 10: remember the current keys
  void (*UpdateRecordKeys)() = nullptr;                 // 11: move keys changed since slot 10
  KeyMaker (*IndexKeyMaker)(std::uint8_t& order) = nullptr;     // 12: KeyMaker of order n (browser)
  void (*MarkIndexAtStart)() = nullptr;                 // 13: set the index's beginning flag
  void (*CloseAllIndexes)() = nullptr;                  // 14: close every order of the current area
};

// Slots filled by the table engine at its start-up, called by the index
// engine. All act on the current work area.
struct TableServices {
  void (*RawNextRecord)() = nullptr;                 // 0: next physical record, or set Eof
  bool (*TableAtEnd)() = nullptr;                    // 1: the area's Eof flag
  void (*RawFirstRecord)() = nullptr;                // 2: physical record 1
  std::int32_t (*RecNo)() = nullptr;                 // 3: current record number
  void (*ReportError)() = nullptr;                   // 4: the halt screen for ErrorNumber
  void (*RawGoRecord)(std::int32_t& n) = nullptr;    // 5: record n, or the end position
  std::string (*TableName)() = nullptr;              // 6: name of the open table, or empty
  bool (*RecordVisible)() = nullptr;                 // 7: not hidden as deleted or filtered
  std::int32_t (*RecCount)() = nullptr;              // 8: number of records
  bool (*TableReadOnly)() = nullptr;                 // 9: the table is open for reading only
};

// Longest detail text an error keeps; longer texts are cut here.
constexpr std::size_t kMaxErrorText = 255;

// The shared state, one instance (`shared`), set by StartSharedState().
struct SharedState {
  toolkit::IndexHooks IndexHooks;        // filled by the index engine
  toolkit::TableServices TableServices;  // filled by the table engine
  bool TableEnginePresent = false;       // the table engine has started
  bool IndexEnginePresent = false;       // the index engine has started; IndexHooks may be called
  std::int16_t ErrorNumber = 0;          // number of the last failure, 0 = none
  std::string ErrorText;                 // detail of the last failure (at most 255 characters)
  bool HaltOnError = true;               // every reported failure ends the program
  std::uint8_t CurrentArea = 1;          // work area 1..10 the area operations act on
  // User-record dates are MM/DD/YYYY instead of MM/DD/YY. With it off, a
  // two-digit year is stored in the current century (CenturyDigits): a
  // program that leaves it off moves a 1993 date typed as "04/07/93" to
  // 2093. The kit's own programs turn it on.
  bool CenturyOn = false;
  bool ConfirmPack = false;              // PACK asks "Pack <name> ?  (y/n) " first
  bool HideDeleted = false;              // GoTop, GoBottom and SKIP pass over marked records
};

extern SharedState shared;

// Shared-state start-up: both slot tables empty, neither engine present, no
// error, area 1, halting on, CenturyOn, ConfirmPack and HideDeleted off.
void StartSharedState();

// Turns HaltOnError off for a scope and gives it back its value at the
// scope's end: for a step whose failure the caller reports in its own words,
// or for code that must not halt again (the exit chain). Every place that
// needs halting off for a while uses this guard.
class HaltingOff {
 public:
  HaltingOff() : saved_(shared.HaltOnError) { shared.HaltOnError = false; }
  ~HaltingOff() { shared.HaltOnError = saved_; }
  HaltingOff(const HaltingOff&) = delete;
  HaltingOff& operator=(const HaltingOff&) = delete;

 private:
  bool saved_;
};

// Sets ErrorText, cut to kMaxErrorText characters.
void SetErrorText(std::string_view text);

// A copy of `text` without its trailing blanks.
std::string RTrim(std::string_view text);

// The first two digits of the current year from the system date ("20").
std::string CenturyDigits();

}  // namespace toolkit
