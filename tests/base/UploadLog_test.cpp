// The log file as it is on disk: record layout, level filter, append and
// truncate, ISO 8859-1 bytes, texts written verbatim, one line per record.
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "base/UploadLog.h"

namespace zorvan {
namespace {

using basetest::ReadBytes;
using basetest::ScratchFolder;
using basetest::WriteBytes;

// "MM/DD/YYYY hh:mm:ss [" prefix of a record, then the rest.
const std::regex kRecord(R"((\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d) \[([^\]]*)\] : (.*))");

// One line of the log taken apart: date and time, the level word between the brackets, and the
// text after the colon.
struct Record {
  std::string stamp;
  std::string word;
  std::string text;
};

// Splits a log file into records; every line must end with CR LF and match
// the layout.
std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> records;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", pos);
    // Without a line end there is no place to go on from, so the test is marked as failed and the
    // records found so far are returned.
    if (end == std::string::npos) {
      ADD_FAILURE() << "record without CR LF: " << bytes.substr(pos);
      break;
    }
    const std::string line = bytes.substr(pos, end - pos);
    // The line was cut at the CR LF pair, so a single CR or LF still inside it would come from a
    // text that brought its own line end.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    std::smatch match;
    // The whole line has to match. One that does not is reported and left out, so a later check of
    // the record count fails as well.
    if (!std::regex_match(line, match, kRecord)) {
      ADD_FAILURE() << "record out of layout: " << line;
    } else {
      // "MM/DD/YYYY hh:mm:ss" is 19 characters long. Groups 1 to 6 are the parts of the stamp, 7
      // is the level word and 8 the text.
      records.push_back({line.substr(0, 19), match[7], match[8]});
    }
    pos = end + 2;
  }
  return records;
}

// Builds the expected stamp in local time. tm_mon counts from 0 and tm_year from 1900, hence the
// two additions.
std::string Stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Each test gets its own fixture object, and with it a new folder_ and path_, so no test sees the
// log of another.
class UploadLogTest : public ::testing::Test {
 protected:
  // Must stay ahead of path_, which is initialised from it; members are constructed in the order
  // they are declared.
  ScratchFolder folder_;
  std::string path_ = folder_.File("run.log");
  MessageTable english_{Language::English};
  MessageTable german_{Language::German};
};

TEST_F(UploadLogTest, RecordLayoutByteForByte) {
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  // The clock is read on both sides of the call because the second may change in between; the
  // stamp may then match either reading.
  const std::time_t before = std::time(nullptr);
  log.WriteMessage(kProgress, 181);
  const std::time_t after = std::time(nullptr);
  const std::string bytes = ReadBytes(path_);
  // The record is on disk as soon as the call returns (flushed, file still open).
  ASSERT_TRUE(log.IsOpen());
  // 19 characters of stamp plus the fixed rest, so a surplus byte anywhere fails the test.
  ASSERT_EQ(bytes.size(), 19u + std::string(" [INFO] : STARTED\r\n").size()) << bytes;
  const std::string stamp = bytes.substr(0, 19);
  EXPECT_TRUE(stamp == Stamp(before) || stamp == Stamp(after)) << stamp;
  EXPECT_EQ(bytes.substr(19), " [INFO] : STARTED\r\n");
}

TEST_F(UploadLogTest, LevelWordsAndTextsOfARun) {
  UploadLog log(english_);
  // Option 2 lets all four levels through, so each of the seven calls leaves a record.
  ASSERT_TRUE(log.Open(path_, false, 2));
  log.WriteMessage(kProgress, 181);
  log.WriteMessage(kProgress, 182, std::string("/data/catalog.xml"));
  log.WriteMessage(kError, 133, 12, 7, 1871, std::string("Element 'X': not expected."));
  log.WriteMessage(kWarning, 231);
  log.WriteMessage(kDetail, 115);
  // The text asks for three decimals, so 1.23456 is written as 1.235.
  log.WriteMessage(kProgress, 199, 1.23456);
  log.WriteMessage(kProgress, 191);
  const auto records = Records(ReadBytes(path_));
  // Stops here on a wrong count, since the loop below uses the same index for records and
  // expected.
  ASSERT_EQ(records.size(), 7u);
  const std::pair<const char*, const char*> expected[] = {
      {"INFO", "STARTED"},
      {"INFO", "BMECat upload file : /data/catalog.xml"},
      {"ERROR", "12:7 Error Code (1871) : Element 'X': not expected."},
      {"WARNING", "There were one or more errors in validating XML."},
      {"INFO", "Catalog commit successful."},
      {"INFO", "Elapsed time : 1.235 seconds."},
      {"INFO", "END"},
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].word, expected[i].first) << i;
    EXPECT_EQ(records[i].text, expected[i].second) << i;
  }
}

// kDetail and kProgress share the level word INFO, which is the same in German, so only errors and
// warnings show a translated word.
TEST_F(UploadLogTest, GermanRunWritesGermanLevelWords) {
  UploadLog log(german_);
  ASSERT_TRUE(log.Open(path_, false, 2));
  log.WriteMessage(kError, 117);
  log.WriteMessage(kWarning, 231);
  log.WriteMessage(kDetail, 115);
  log.WriteMessage(kProgress, 191);
  const auto records = Records(ReadBytes(path_));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].word, "FEHLER");
  EXPECT_EQ(records[0].text, "Festschreiben des Katalogs fehlgeschlagen.");
  EXPECT_EQ(records[1].word, "WARNUNG");
  EXPECT_EQ(records[2].word, "INFO");
  EXPECT_EQ(records[3].word, "INFO");
  EXPECT_EQ(records[3].text, "ENDE");
}

// The level numbers are not an order of importance: kError is 1 and passes from option 0, while
// kWarning is 0 and needs option 1. kDetail needs option 2, and kProgress passes with negative
// options too.
TEST_F(UploadLogTest, LevelFilterFollowsTheLogOption) {
  struct Case {
    int option;
    bool warning, error, detail, progress;
  };
  const Case cases[] = {
      {-3, false, false, false, true}, {-1, false, false, false, true},
      {0, false, true, false, true},   {1, true, true, false, true},
      {2, true, true, true, true},     {7, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    UploadLog log(english_);
    // Opening without append empties the file, so each round reads only its own records.
    ASSERT_TRUE(log.Open(path_, false, c.option));
    EXPECT_EQ(log.LogOption(), c.option);
    // The levels -1, 4 and 99 do not exist and must be dropped even at option 7.
    for (int level : {0, 1, 2, 3, -1, 4, 99}) log.Write(level, "level %d", level);
    std::string written;
    for (const auto& record : Records(ReadBytes(path_))) written += record.text + ";";
    // Put together in the order of the calls above; option 0 gives "level 1;level 3;".
    std::string expected;
    if (c.warning) expected += "level 0;";
    if (c.error) expected += "level 1;";
    if (c.detail) expected += "level 2;";
    if (c.progress) expected += "level 3;";
    EXPECT_EQ(written, expected);
    // Accepts must give the same answer as the filter that the writes went through.
    EXPECT_EQ(log.Accepts(kWarning), c.warning);
    EXPECT_EQ(log.Accepts(kError), c.error);
    EXPECT_EQ(log.Accepts(kDetail), c.detail);
    EXPECT_TRUE(log.Accepts(kProgress));
    EXPECT_FALSE(log.Accepts(4));
    EXPECT_FALSE(log.Accepts(-1));
  }
}

TEST_F(UploadLogTest, AppendKeepsAndTruncateEmpties) {
  // Written in the log's own layout, so that Records can read the old line together with the new
  // ones.
  const std::string earlier = "01/02/2003 04:05:06 [INFO] : END\r\n";
  WriteBytes(path_, earlier);
  {
    UploadLog log(english_);
    ASSERT_TRUE(log.Open(path_, true, 1));
    log.WriteMessage(kProgress, 181);
  }
  std::string bytes = ReadBytes(path_);
  // The old bytes must stand unchanged at the front before the records are counted.
  ASSERT_EQ(bytes.substr(0, earlier.size()), earlier);
  auto records = Records(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].text, "STARTED");

  {
    UploadLog log(english_);
    // Opened without append, the file loses both earlier records, and only the END written next
    // remains.
    ASSERT_TRUE(log.Open(path_, false, 1));
    log.WriteMessage(kProgress, 191);
  }
  records = Records(ReadBytes(path_));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "END");
}

// A run done again from its start takes back the records of the first pass,
// in an appended log too, and writes on from there.
TEST_F(UploadLogTest, RewindRemovesTheRecordsSinceThePosition) {
  const std::string earlier = "01/02/2003 04:05:06 [INFO] : END\r\n";
  WriteBytes(path_, earlier);
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, true, 1));
  log.WriteMessage(kProgress, 181);
  // The position counts from the start of the file, earlier content included, so it equals the
  // file size at this moment.
  const long position = log.Position();
  EXPECT_EQ(position, static_cast<long>(ReadBytes(path_).size()));
  log.WriteMessage(kProgress, 191);
  log.WriteMessage(kProgress, 191);
  // Takes back the two END records written since the position. With the one written next, the file
  // holds the old line, STARTED and a single END.
  log.Rewind(position);
  log.WriteMessage(kProgress, 191);
  log.Close();
  const std::string bytes = ReadBytes(path_);
  ASSERT_EQ(bytes.substr(0, earlier.size()), earlier);
  auto records = Records(bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].text, "STARTED");
  EXPECT_EQ(records[2].text, "END");

  UploadLog closed(english_);
  // A log that was never opened reports -1 as its position.
  EXPECT_EQ(closed.Position(), -1);
  closed.Rewind(0);  // without a log there is nothing to take back
}

// Held records stay out of the file until they are released, and are then
// appended after whatever was written to the file meanwhile (by another run
// appending to the same log); discarded ones never reach it.
TEST_F(UploadLogTest, HeldRecordsAreAppendedOnReleaseAndNeverOnDiscard) {
  const std::string earlier = "01/02/2003 04:05:06 [INFO] : END\r\n";
  WriteBytes(path_, earlier);
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, true, 1));
  log.WriteMessage(kProgress, 181);  // STARTED, written at once
  log.Hold();
  EXPECT_TRUE(log.Holding());
  log.WriteMessage(kProgress, 221);  // INFO, held
  log.WriteMessage(kWarning, 220);   // WARNING, held
  // Only the earlier line and STARTED are on disk; the two held records are not.
  EXPECT_EQ(Records(ReadBytes(path_)).size(), 2u);
  {
    // Another run appends to the same log while the records are held.
    UploadLog other(english_);
    // A second log object opens the same file while the first still has it open, and its END lands
    // behind STARTED.
    ASSERT_TRUE(other.Open(path_, true, 1));
    other.WriteMessage(kProgress, 191);
  }
  // Drops both held records and ends the holding, so Hold must be called again for the next one.
  log.Discard();
  EXPECT_FALSE(log.Holding());
  log.Hold();
  log.WriteMessage(kError, 219);  // ERROR, held, then released
  // The held ERROR goes to the present end of the file, behind the END of the other run, and
  // writing is direct again from here on.
  log.Release();
  log.WriteMessage(kProgress, 191);  // END, written at once
  log.Close();

  const std::string bytes = ReadBytes(path_);
  ASSERT_EQ(bytes.substr(0, earlier.size()), earlier);
  const auto records = Records(bytes);
  std::vector<std::string> texts;
  for (const Record& record : records) texts.push_back(record.text);
  // In order: the old line, STARTED, END of the other run, the released ERROR and the last END.
  // The discarded INFO and WARNING are absent.
  EXPECT_EQ(texts, (std::vector<std::string>{"END", "STARTED", "END", "ERROR", "END"}));
}

// What is held when the log is closed (the end of the program, a failure on
// the way) is written, never lost; without a log nothing is held.
TEST_F(UploadLogTest, CloseWritesWhatIsHeld) {
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  log.Hold();
  log.WriteMessage(kProgress, 181);
  // Release was not called, so Close alone has to bring the held record to the file.
  log.Close();
  const auto records = Records(ReadBytes(path_));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "STARTED");

  UploadLog closed(english_);
  EXPECT_EQ(closed.Position(), -1);
  // With no open file Hold has no effect, and Holding stays false.
  closed.Hold();
  EXPECT_FALSE(closed.Holding());
}

TEST_F(UploadLogTest, TruncateEmptiesEvenWithoutARecord) {
  WriteBytes(path_, "old content\r\n");
  UploadLog log(english_);
  // Open itself empties the file, before any record is written.
  ASSERT_TRUE(log.Open(path_, false, 1));
  EXPECT_EQ(ReadBytes(path_), "");
}

TEST_F(UploadLogTest, TextsBecomeIso88591Bytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"M\xC3\xBCller Stra\xC3\x9F" "e", "M\xFCller Stra\xDF" "e"},  // ü ß
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},                                 // U+00A0, U+00FF: the top of the range
      {"price 5 \xE2\x82\xAC", "price 5 ?"},                            // € is above 255
      {"\xF0\x9F\x98\x80!", "?!"},                                      // one character outside the BMP
      {"\xE4\xB8\xAD\xE6\x96\x87", "??"},                               // two CJK characters
      {"caf\xE9", "caf\xE9"},                                           // a stray Latin-1 byte stays itself
  };
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  // Each text goes in as a value of "%s", so the conversion to ISO 8859-1 has to cover the values
  // and not just the format.
  for (const auto& c : cases) log.Write(kProgress, "%s", c.in);
  const auto records = Records(ReadBytes(path_));
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].text, cases[i].out) << i;
}

TEST_F(UploadLogTest, GermanMessageTextsAreLatin1) {
  UploadLog log(german_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  log.WriteMessage(kError, 121);
  const auto records = Records(ReadBytes(path_));
  ASSERT_EQ(records.size(), 1u);
  // The literal is split after \xF6 because the two letters 'f' that follow are hex digits and
  // would be read as part of the escape.
  EXPECT_EQ(records[0].text, "Die Verbindung zur Datenbank konnte nicht ge\xF6" "ffnet werden.");
}

TEST_F(UploadLogTest, FormatDirectivesInValuesAreWrittenVerbatim) {
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 2));
  // The value is full of directives. If it were formatted a second time, "%%" would shrink to "%"
  // and the other directives would look for values that do not exist.
  const std::string hostile = "%s%n%x %d %% %1$s";
  log.Write(kError, "%s", hostile);
  log.WriteMessage(kError, 133, 3, 4, 5, hostile);
  log.WriteMessage(kError, 126, hostile);
  // Passed alone, the text is not treated as a format; the next call passes it as a value. Both
  // must write the same bytes.
  log.WriteNarrow(kError, hostile);
  log.WriteNarrow(kError, "%s", hostile);
  log.Write(kError, hostile);  // a finished text without values
  const auto records = Records(ReadBytes(path_));
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].text, hostile);
  EXPECT_EQ(records[1].text, "3:4 Error Code (5) : " + hostile);
  EXPECT_EQ(records[2].text, "Query '" + hostile + "' is failed.");
  EXPECT_EQ(records[3].text, hostile);
  EXPECT_EQ(records[4].text, hostile);
  EXPECT_EQ(records[5].text, hostile);
}

// When formatting fails, the format itself is written in place of the finished text, so the record
// is not lost.
TEST_F(UploadLogTest, AFormatThatDoesNotMatchItsValuesNeverThrows) {
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  EXPECT_NO_THROW(log.Write(kError, "%d items", std::string("many")));
  // Message 133 takes four values and gets one, so its text appears with the placeholders
  // unfilled.
  EXPECT_NO_THROW(log.WriteMessage(kError, 133, 1));
  EXPECT_NO_THROW(log.Write(kError, "%d and %d", 1));
  const auto records = Records(ReadBytes(path_));
  // All three calls must leave a record. For the third, with one value for two placeholders, only
  // its presence is checked and not its text.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, "%d items");
  EXPECT_EQ(records[1].text, "%d:%d Error Code (%d) : %s");
}

// Each CR or LF inside a text becomes one space, so CR LF gives two. Line ends at the end of the
// text are dropped, while one at the start stays as a space.
TEST_F(UploadLogTest, LineEndsInsideATextStayOneRecordLine) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"first\nsecond", "first second"},
      {"first\r\nsecond", "first  second"},
      {"a\rb", "a b"},
      {"parser says: bad tag\n", "parser says: bad tag"},
      {"trailing\r\n\r\n", "trailing"},
      {"\nleading", " leading"},
  };
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  for (const auto& c : cases) log.Write(kError, "%s", c.in);
  log.WriteNarrow(kError, "narrow\nline");
  const auto records = Records(ReadBytes(path_));
  // One record more than there are cases, for the line from WriteNarrow.
  ASSERT_EQ(records.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(records[i].text, cases[i].out) << i;
  EXPECT_EQ(records.back().text, "narrow line");
}

TEST_F(UploadLogTest, NarrowWriterWritesTheSameLayout) {
  UploadLog log(german_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  // The UTF-8 bytes C3 BC of 'ü' must arrive as the single byte FC, as they do through Write.
  log.WriteNarrow(kError, "/home/m\xC3\xBCller/catalog.xml");
  log.WriteNarrow(kWarning, "%s file not found. (%d)", std::string("x.xsd"), 2);
  // Option 1 does not let kDetail through, so two records are expected from three calls.
  log.WriteNarrow(kDetail, "filtered out");
  const auto records = Records(ReadBytes(path_));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].word, "FEHLER");
  EXPECT_EQ(records[0].text, "/home/m\xFCller/catalog.xml");
  EXPECT_EQ(records[1].word, "WARNUNG");
  EXPECT_EQ(records[1].text, "x.xsd file not found. (2)");
}

TEST_F(UploadLogTest, WithoutAFileNothingIsWritten) {
  UploadLog log(english_);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.LogOption(), 0);
  // Even kProgress, which an open log accepts at each option tested above, is refused while no
  // file is open.
  EXPECT_FALSE(log.Accepts(kProgress));
  log.WriteMessage(kProgress, 181);  // does nothing, raises nothing
  log.WriteNarrow(kError, "x");

  EXPECT_FALSE(log.Open("", true, 2));  // no name: nothing changes
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.LogOption(), 0);

  // Open does not create missing folders. It fails, leaves the log closed, and the write that
  // follows creates no file either.
  const std::string unreachable = folder_.File("missing-folder/run.log");
  EXPECT_FALSE(log.Open(unreachable, false, 2));
  EXPECT_FALSE(log.IsOpen());
  log.WriteMessage(kProgress, 181);
  EXPECT_FALSE(std::filesystem::exists(unreachable));

  EXPECT_FALSE(log.Open(folder_.File(""), false, 1));  // a directory is not a log file
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(UploadLogTest, AnEmptyNameKeepsAnOpenLog) {
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  // The refused call changes neither the file nor the option, which stays 1 and does not become 2.
  EXPECT_FALSE(log.Open("", false, 2));
  EXPECT_TRUE(log.IsOpen());
  EXPECT_EQ(log.LogOption(), 1);
  log.WriteMessage(kProgress, 191);
  EXPECT_EQ(Records(ReadBytes(path_)).size(), 1u);
}

TEST_F(UploadLogTest, CloseEndsWriting) {
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  log.WriteMessage(kProgress, 181);
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  // A write after Close is ignored without an error, so STARTED remains the only record.
  log.WriteMessage(kProgress, 191);
  EXPECT_EQ(Records(ReadBytes(path_)).size(), 1u);
}

// Records of several writers never interleave.
TEST_F(UploadLogTest, ConcurrentWritersKeepWholeRecords) {
  UploadLog log(english_);
  ASSERT_TRUE(log.Open(path_, false, 1));
  constexpr int kThreads = 4;
  constexpr int kRecords = 500;
  // Long enough that a record written in several pieces would be likely to show foreign text in
  // its middle.
  const std::string payload(300, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The log and the payload are shared by reference, but t is copied because the loop goes on
    // changing it while the thread runs.
    writers.emplace_back([&log, &payload, t] {
      for (int i = 0; i < kRecords; ++i) log.Write(kError, "writer %d record %d %s", t, i, payload);
    });
  }
  // Joined before the file is read, so all records are complete by then; a std::thread destroyed
  // while still joinable would end the program.
  for (auto& writer : writers) writer.join();
  const auto records = Records(ReadBytes(path_));
  // Four writers with 500 records each make 2000. The order between the writers is left open; only
  // whole lines count.
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kRecords));
  const std::regex text(R"(writer \d record \d+ x{300})");
  for (const auto& record : records) EXPECT_TRUE(std::regex_match(record.text, text)) << record.text;
}

}  // namespace
}  // namespace zorvan
