// Single settings changed in the store's text: the key's line replaced in its
// own section only, a missing key added at its section's end, a missing
// section added, everything else kept as it was.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "server/StoreSettings.h"

namespace zorvan::server {
namespace {

struct SettingsCase {
  const char* name;
  const char* store;
  const char* expected;
};

const SettingsCase kCases[] = {
    {"SectionAdded", "[CONNECTIONS]\nA=sqlite:a\n", "[CONNECTIONS]\nA=sqlite:a\n[TIMEOUTS]\nStatementTimeoutSeconds=9\n"},
    {"LineReplacedWhateverItsCase",
     "[CONNECTIONS]\nA=1\n[timeouts]\n ; kept\nstatementtimeoutseconds = 300\nCommitTimeoutSeconds=5\n",
     "[CONNECTIONS]\nA=1\n[timeouts]\n ; kept\nStatementTimeoutSeconds=9\nCommitTimeoutSeconds=5\n"},
    {"AddedAtTheEndOfItsSection", "[TIMEOUTS]\nCommitTimeoutSeconds=5\n\n[CONNECTIONS]\nA=1\n",
     "[TIMEOUTS]\nCommitTimeoutSeconds=5\nStatementTimeoutSeconds=9\n\n[CONNECTIONS]\nA=1\n"},
    {"SameKeyInAnotherSectionUntouched", "[OTHER]\nStatementTimeoutSeconds=1\n",
     "[OTHER]\nStatementTimeoutSeconds=1\n[TIMEOUTS]\nStatementTimeoutSeconds=9\n"},
    {"EmptyStore", "", "[TIMEOUTS]\nStatementTimeoutSeconds=9\n"},
};

class WithSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(WithSettingsTest, ChangesOnlyTheSetting) {
  const std::vector<std::pair<std::string, std::string>> values = {{"StatementTimeoutSeconds", "9"}};
  EXPECT_EQ(WithSettings(GetParam().store, "TIMEOUTS", values), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Stores, WithSettingsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace zorvan::server
