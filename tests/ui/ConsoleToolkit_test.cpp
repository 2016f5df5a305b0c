// The console form of the toolkit: boxes as lines, questions answered No,
// progress only on a terminal, the Help command without a help file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ui/ConsoleProgress.h"
#include "ui/ConsoleToolkit.h"
#include "ui/Help.h"

namespace zorvan::ui {
namespace {

// A temporary file standing in for standard error.
class CapturedStream {
 public:
  // std::tmpfile gives a file that disappears when it is closed, so the fclose in the destructor
  // leaves nothing on disk.
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  std::FILE* get() const { return file_; }
  // Returns everything written so far, not just what is new. Reading ends at the end of the file,
  // so output written afterwards is appended and a later call returns the old and new text
  // together.
  std::string Text() const {
    // The toolkit writes through this same stream, and C requires a flush or a reposition between
    // writing and reading it.
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    // fread returns 0 at the end of the file, which ends the loop. Appending exactly n bytes keeps
    // a short last block from dragging in leftovers of the buffer.
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  // Owned here and only lent out by get(). The tests declare the stream before the toolkit, so the
  // toolkit and its progress are destroyed before the file is closed.
  std::FILE* file_;
};

TEST(ConsoleToolkitTest, BoxIsOneLineAndAQuestionIsAnsweredNo) {
  struct Case {
    BoxButtons buttons;
    Language language;
    BoxAnswer answer;
    const char* line;
  };
  // Only a box with a choice gets the suffix naming the answer, and its words follow the message
  // table's language. The caption and the text are printed as passed in.
  const Case cases[] = {
      {BoxButtons::Ok, Language::English, BoxAnswer::Ok, "Caption: Some text\n"},
      {BoxButtons::YesNo, Language::English, BoxAnswer::No, "Caption: Some text (answered: No)\n"},
      {BoxButtons::YesNo, Language::German, BoxAnswer::No, "Caption: Some text (Antwort: Nein)\n"},
  };
  for (const Case& c : cases) {
    const MessageTable messages(c.language);
    // A new stream for each case, so that Text() holds the line of one box only.
    CapturedStream err;
    ConsoleToolkit toolkit(messages, err.get(), false);
    EXPECT_EQ(toolkit.ShowMessageBox("Some text", "Caption", BoxIcon::Question, c.buttons), c.answer);
    EXPECT_EQ(err.Text(), c.line);
  }
}

TEST(ConsoleToolkitTest, HasNoMainDialogAndNoPicker) {
  const MessageTable messages(Language::English);
  CapturedStream err;
  ConsoleToolkit toolkit(messages, err.get(), false);
  EXPECT_FALSE(toolkit.HasMainDialog());
  RunParameters parameters;
  // Set beforehand so that the check after the call can tell a cancelled dialog that leaves the
  // parameters alone from one that clears them.
  parameters.uploadFile = "kept.xml";
  EXPECT_EQ(toolkit.ShowMainDialog(parameters, messages), DialogResult::Cancel);
  EXPECT_EQ(parameters.uploadFile, "kept.xml");
  EXPECT_EQ(toolkit.PickFile("XML Files", "*.XML"), std::nullopt);
  EXPECT_EQ(err.Text(), "");
}

TEST(ConsoleToolkitTest, ProgressIsSilentWhenNotOnATerminal) {
  const MessageTable messages(Language::English);
  CapturedStream err;
  ConsoleToolkit toolkit(messages, err.get(), false);
  auto progress = toolkit.OpenProgress(ProgressMode::Upload, messages);
  // A quarter of the total with 7 articles, which on a terminal would be worth a status line. Here
  // neither this nor the two Close calls may leave a byte.
  progress->Update(1 << 20, 4 << 20, 7);
  progress->Close();
  progress->Close();
  EXPECT_EQ(err.Text(), "");
}

TEST(ConsoleToolkitTest, ProgressOnATerminalRewritesOneLine) {
  const MessageTable messages(Language::English);
  CapturedStream err;
  ConsoleToolkit toolkit(messages, err.get(), true);
  auto progress = toolkit.OpenProgress(ProgressMode::Upload, messages);
  progress->Update(4 << 20, 4 << 20, 12);  // the end is always shown
  progress->Close();
  progress->Close();  // harmless the second time
  // Read only after both Close calls, so that the text includes whatever they add at the end.
  const std::string text = err.Text();
  // Position 0 means that the sentence opens the output. The carriage return in front of it and of
  // the status takes the cursor back to the start of the line, so the later text overwrites the
  // earlier.
  EXPECT_EQ(text.find("\rZorvan upload is in progress. It may take several minutes. Please wait."), 0u) << text;
  EXPECT_NE(text.find("\r4.0 of 4.0 MB read (100%), 12 articles saved."), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  // The single newline comes from closing. A second one would mean that the repeated Close wrote
  // again or that an update started a new line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
}

TEST(ConsoleToolkitTest, ValidationProgressShowsTheValidationSentence) {
  const MessageTable messages(Language::English);
  CapturedStream err;
  ConsoleToolkit toolkit(messages, err.get(), true);
  // Opened and closed without an Update, so the exact text expected below is the opening sentence
  // and the closing newline, with no status in between.
  toolkit.OpenProgress(ProgressMode::Validation, messages)->Close();
  EXPECT_EQ(err.Text(),
            "\rZorvan XML file validation is in progress. It may take several minutes. Please wait.\n");
}

TEST(ProgressLineTest, ShowsMegabytesPercentAndArticles) {
  const MessageTable english(Language::English);
  const MessageTable german(Language::German);
  constexpr std::uint64_t MiB = 1 << 20;
  // Half a MiB of two is 0.5 / 2.0, hence 25%. The articles are a plain count and play no part in
  // the percentage.
  EXPECT_EQ(ProgressLine(english, MiB / 2, 2 * MiB, 3), "0.5 of 2.0 MB read (25%), 3 articles saved.");
  // A total of 0 drops both the "of" part and the percentage, so nothing is divided by zero.
  EXPECT_EQ(ProgressLine(english, 3 * MiB, 0, 0), "3.0 MB read, 0 articles saved.") << "total unknown";
  // The amount read is cut to the total before it is shown: 5 MiB of 2 MiB becomes 2.0 of 2.0 and
  // 100%.
  EXPECT_EQ(ProgressLine(english, 5 * MiB, 2 * MiB, 1), "2.0 of 2.0 MB read (100%), 1 articles saved.")
      << "never beyond the total";
  EXPECT_EQ(ProgressLine(german, MiB, 2 * MiB, 4), "1,0 von 2,0 MB gelesen (50%), 4 Artikel gespeichert.")
      << "a decimal comma in German; the full stop stays";
  // 1234 MiB and a half gives 1234,5. Neither the megabytes nor the 1000 articles get a thousands
  // separator.
  EXPECT_EQ(ProgressLine(german, 1234 * MiB + MiB / 2, 0, 1000), "1234,5 MB gelesen, 1000 Artikel gespeichert.");
}

// The number goes into the name unchanged, and is not mapped to one of the two message languages.
TEST(HelpTest, FileNameCarriesTheLocaleNumber) {
  EXPECT_EQ(HelpFileName(1033), "zorvan_1033.chm");
  EXPECT_EQ(HelpFileName(1031), "zorvan_1031.chm");
  EXPECT_EQ(HelpFileName(2057), "zorvan_2057.chm");
}

TEST(HelpTest, MissingHelpFileAsksAndTheConsoleAnswersNo) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("zorvan-help-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto previous = std::filesystem::current_path();
  // ShowHelp is given no folder, so an empty working directory makes sure that no help file is
  // found.
  std::filesystem::current_path(folder);
  const MessageTable messages(Language::English);
  CapturedStream err;
  ConsoleToolkit toolkit(messages, err.get(), false);
  ShowHelp(toolkit, messages, 2057);
  // The working directory belongs to the whole process, so it is put back before the folder is
  // removed and before later tests run.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(err.Text(), "Choose File: Help file not found. Do you want to choose the file? (answered: No)\n");
}

}  // namespace
}  // namespace zorvan::ui
