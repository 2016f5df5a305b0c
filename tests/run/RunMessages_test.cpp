// The texts run control writes: elapsed time, run summary, usage.
#include <gtest/gtest.h>

#include "base/Messages.h"
#include "run/MessageIds.h"

namespace zorvan {
namespace {

// The third case shows that the value is rounded, not cut off: 12.3456 becomes 12.346. The German
// text keeps the decimal point, so the number looks the same in both languages.
TEST(RunMessagesTest, ElapsedTimeHasThreeDecimals) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "Elapsed time : 1.500 seconds."},
      {0.0, "Elapsed time : 0.000 seconds."},
      {12.3456, "Elapsed time : 12.346 seconds."},
  };
  const MessageTable english(Language::English);
  for (const auto& [seconds, expected] : cases)
    EXPECT_EQ(FormatText(english.Text(msg::kElapsedTime), seconds), expected);
  const MessageTable german(Language::German);
  EXPECT_EQ(FormatText(german.Text(msg::kElapsedTime), 1.5), "Vergangene Zeit: 1.500 Sekunden.");
}

TEST(RunMessagesTest, SummaryNamesEveryCounterAndTheOutcome) {
  const MessageTable english(Language::English);
  // The arguments fill the placeholders by position: inserted, updated, deleted, skipped, prices,
  // placements, groups, then the outcome text and the seconds. All seven counts differ, so two
  // swapped counters would change the line. The outcome is itself a looked-up message and has to
  // come from the same table as the summary.
  const std::string line = FormatText(english.Text(msg::kRunSummary), 10L, 2L, 1L, 3L, 20L, 12L, 8L,
                                      english.Text(msg::kRolledBack), 1.5);
  EXPECT_EQ(line,
            "Run summary: articles inserted 10, updated 2, deleted 1, skipped 3; prices written 20, placements "
            "written 12, groups written 8; rolled back; elapsed time 1.500 seconds.");
  const MessageTable german(Language::German);
  const std::string deutsch = FormatText(german.Text(msg::kRunSummary), 10L, 2L, 1L, 3L, 20L, 12L, 8L,
                                         german.Text(msg::kCommitted), 1.5);
  // Only fragments are checked in German: that the outcome was put in translated and that the time
  // has its three decimals.
  EXPECT_NE(deutsch.find("festgeschrieben"), std::string::npos) << deutsch;
  EXPECT_NE(deutsch.find("1.500"), std::string::npos) << deutsch;
}

// An empty string is what this test takes as a missing text. Both languages are looked up
// separately, and the id is printed on failure because the loop would otherwise not show which
// message is concerned. A new run control message is covered only once its id is added to this
// list.
TEST(RunMessagesTest, EveryRunControlMessageHasBothTexts) {
  for (int id : {msg::kLogNotOpened, msg::kUsageCaption, msg::kStarted, msg::kUploadFileLine, msg::kFileNotFound,
                 msg::kSchemaNotFound, msg::kErrorCaption, msg::kCannotValidate, msg::kSkippingValidation,
                 msg::kUploadCompletedQuestion, msg::kCompletionCaption, msg::kEnd, msg::kDatabaseInitFailed,
                 msg::kElapsedTime, msg::kNoSchemaGiven, msg::kVerifyCompletedQuestion, msg::kError,
                 msg::kUploadCompleted, msg::kValidateCompleted, msg::kUsage, msg::kRunSummary, msg::kCommitted,
                 msg::kRolledBack, msg::kDatabaseFailure, msg::kUploadFailure, msg::kCatalogConnectionMissing, msg::kUnexpectedFailure,
                 166, 169, 170}) {
    EXPECT_FALSE(MessageTable(Language::English).Text(id).empty()) << id;
    EXPECT_FALSE(MessageTable(Language::German).Text(id).empty()) << id;
  }
}

}  // namespace
}  // namespace zorvan
