/*
 * Builds the data files of a test BBS from a text description, which is parsed first and then
 * written out; the builder's error text becomes the failure message when either step fails.
 */
#include "tests/mail/bbs_fixture.h"

#include <gtest/gtest.h>

// The tests make their BBS with the same builder that users run.
#include "tools/make_sample_bbs/sample_bbs.h"

namespace mail_test {

std::string_view StandardDescription() {
  return "version 162\n"
         "graphics on\n"
         "user 1 Ivo Marek\n"
         "user 7 Abe Tollo\n"
         "user 3 Rita Vanek\n"
         "user 9 Zora Quist\n"
         "user 4 Bert Olm\n"
         "subboard A General\n"
         "subboard B Surveys\n";
}

void MakeBbs(const std::string& config_dir, std::string_view description,
             const std::string& data_dir) {
  sample_bbs::Description d;
  std::string error;
  // ASSERT_TRUE returns from this function alone, so a calling test goes on after a failure here.
  ASSERT_TRUE(sample_bbs::ParseDescription(description, &d, &error)) << error;
  ASSERT_TRUE(sample_bbs::WriteSampleBbs(d, config_dir, data_dir.empty() ? config_dir : data_dir, &error))
      << error;
}

}  // namespace mail_test
