// Test fixtures: a small BBS in a scratch directory, made by the sample-BBS
// builder's own code.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/run.h"

namespace mail_test {

// The sysop IVO MAREK (record 1), ABE TOLLO (2), RITA VANEK (3), ZORA QUIST
// (4), BERT OLM (5); subboards A "General" and B "Surveys"; version 162.
std::string_view StandardDescription();

// Writes the five files of `description`: CONFIG.BBS into config_dir, the
// rest into data_dir (config_dir when empty). Fails the test on a fault.
void MakeBbs(const std::string& config_dir, std::string_view description,
             const std::string& data_dir = "");

}  // namespace mail_test
