/*
 * Gives names to the message numbers that run control looks up in the message table or hands to
 * the log. Program fills many of the texts through FormatText, so a number's text and the
 * arguments at its call must agree in count and order.
 */
#pragma once
// The numbers of the messages run control writes or shows.
namespace zorvan::msg {

inline constexpr int kLogNotOpened = 103;
// Has no line of its own: Guarded puts this text into kUnexpectedFailure as the reason.
inline constexpr int kOutOfMemory = 132;
inline constexpr int kUsageCaption = 178;
inline constexpr int kStarted = 181;
inline constexpr int kUploadFileLine = 182;
inline constexpr int kFileNotFound = 183;
inline constexpr int kSchemaNotFound = 184;
inline constexpr int kErrorCaption = 185;
inline constexpr int kCannotValidate = 186;
inline constexpr int kSkippingValidation = 187;
inline constexpr int kUploadCompletedQuestion = 188;
inline constexpr int kCompletionCaption = 189;
inline constexpr int kEnd = 191;
inline constexpr int kDatabaseInitFailed = 198;
inline constexpr int kElapsedTime = 199;
inline constexpr int kNoSchemaGiven = 200;
inline constexpr int kVerifyCompletedQuestion = 201;
// Serves as both text and caption of the error box. Keep the msg:: prefix, since plain kError in
// Program.cpp is the log level.
inline constexpr int kError = 219;
inline constexpr int kUploadCompleted = 224;
inline constexpr int kValidateCompleted = 225;

inline constexpr int kUsage = 232;
inline constexpr int kVersionLine = 540;
inline constexpr int kUploadFileUnreadable = 541;
inline constexpr int kNoUploadFile = 542;
inline constexpr int kOptionsEndAt = 543;
inline constexpr int kHelpText = 544;
inline constexpr int kOutcomeCommitted = 557;
inline constexpr int kOutcomeRolledBack = 558;
inline constexpr int kOutcomeNotValid = 559;
inline constexpr int kOutcomeValid = 560;
inline constexpr int kNotCommittedBecause = 561;
inline constexpr int kNotValidBecause = 562;
// Takes the place of the reason when the log's first error is empty or a single space.
inline constexpr int kReasonInTheLog = 563;
inline constexpr int kOutcomeNoSchema = 564;
inline constexpr int kNoSchemaOnStandardError = 565;
// Takes the store's path twice.
inline constexpr int kStoreReadableByOthers = 566;
inline constexpr int kRunSummary = 233;
inline constexpr int kCommitted = 234;
inline constexpr int kRolledBack = 235;
inline constexpr int kDatabaseFailure = 236;
inline constexpr int kUploadFailure = 237;
inline constexpr int kCatalogConnectionMissing = 238;
inline constexpr int kUnexpectedFailure = 239;
inline constexpr int kRunSummaryDisabled = 493;

inline constexpr int kDryRunWouldCommit = 570;
inline constexpr int kDryRunWouldNotCommit = 571;
inline constexpr int kDryRunRolledBack = 572;
// Takes the report file, then the error text.
inline constexpr int kReportNotWritten = 573;
// Printed right after kHelpText, as the second part of the help.
inline constexpr int kHelpReportAndDryRun = 574;
inline constexpr int kDryRunStarted = 579;

inline constexpr int kConnectionLost = 515;
inline constexpr int kConnectionLostAtCommit = 516;
inline constexpr int kCommitUnknown = 517;
inline constexpr int kStoppedBySignal = 518;
inline constexpr int kLogIncomplete = 520;
inline constexpr int kNoAnswer = 640;
inline constexpr int kNoAnswerToCommit = 641;
inline constexpr int kNoAnswerToCommitRolledBack = 642;
inline constexpr int kNoAnswerWaitingForOtherRun = 653;

// Takes the log file first, then the upload file; kLogIsTheSchema takes the schema file second.
inline constexpr int kLogIsTheCatalog = 470;
inline constexpr int kLogIsTheSchema = 471;
inline constexpr int kCommonDatabaseUnreachable = 472;

}  // namespace zorvan::msg
