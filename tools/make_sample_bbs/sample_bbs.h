// The sample-BBS builder: a short text description of the configuration,
// the users and the subboards, turned into the BBS's data files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sample_bbs {

struct SampleUser {
  std::string name;          // upper case, at most 25 characters
  std::uint8_t check = 0;    // UserCheckByte
};

struct SampleSubboard {
  char letter = 'A';         // A..X
  std::string name;          // at most 27 characters
};

// What a description holds (module state of one build).
struct Description {
  std::int16_t version = 162;
  bool graphics = true;
  std::string data_path;                 // DataPath text, at most 85 characters
  std::uint16_t kept_word_130 = 1;       // the two words korval keeps at 1
  std::uint16_t kept_word_132 = 1;
  std::vector<SampleUser> users;         // the first is the sysop, record 1
  std::vector<SampleSubboard> subboards;
};

// Parses a description; false with *error "line N: ..." on a fault.
bool ParseDescription(std::string_view text, Description* out, std::string* error);

// The file images, each a whole number of records.
std::string ConfigImage(const Description& d);    // CONFIG.BBS, 1 x 1404
std::string SystemImage();                        // SYSTEM.BBS, 1 x 336
std::string UserImage(const Description& d);      // USER.BBS, (1 + users) x 176
std::string IndexImage(const Description& d);     // INDEX.BBS, 25 x 1024
std::string MessageImage();                       // MESSAGE.BBS, record 0 only

// Writes CONFIG.BBS into config_dir and the other four into data_dir;
// false with *error on a failure.
bool WriteSampleBbs(const Description& d, const std::string& config_dir,
                    const std::string& data_dir, std::string* error);

}  // namespace sample_bbs
