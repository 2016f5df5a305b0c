// The start-up decision table and the completion box, with a toolkit whose
// main dialog answers as each case says (the desktop dialog needs a display).
#include <gtest/gtest.h>

#include "ProgramFixture.h"
#include "run/Program.h"

namespace zorvan {
namespace {

// One recorded ShowMessageBox call. The texts are held as strings because the call passes them as
// string_views, whose characters need not outlive it.
struct Box {
  std::string text;
  std::string caption;
  ui::BoxIcon icon;
  ui::BoxButtons buttons;
};

// Answers the main dialog with a prepared result and parameters, and every
// question with a prepared answer; records what was shown.
class ScriptedToolkit : public ui::Toolkit {
 public:
  // Cancel as the default means that a test which scripts nothing ends at the dialog and starts no
  // run.
  ui::DialogResult dialogResult = ui::DialogResult::Cancel;
  // May stay empty. ShowMainDialog tests it first, since calling an empty std::function throws
  // std::bad_function_call.
  std::function<void(RunParameters&)> fillDialog;
  ui::BoxAnswer questionAnswer = ui::BoxAnswer::No;

  int dialogsShown = 0;
  std::vector<Box> boxes;
  std::vector<std::string> opened;

  ui::BoxAnswer ShowMessageBox(std::string_view text, std::string_view caption, ui::BoxIcon icon,
                               ui::BoxButtons buttons) override {
    boxes.push_back({std::string(text), std::string(caption), icon, buttons});
    // The scripted answer is given to Yes/No boxes alone. A box that has just an Ok button gets
    // Ok, whatever questionAnswer says.
    return buttons == ui::BoxButtons::YesNo ? questionAnswer : ui::BoxAnswer::Ok;
  }
  // Says that a dialog exists although nothing can be drawn, so that a run without arguments
  // reaches ShowMainDialog below.
  bool HasMainDialog() const override { return true; }
  ui::DialogResult ShowMainDialog(RunParameters& parameters, const MessageTable&) override {
    ++dialogsShown;
    // The parameters are changed in place before the result goes back, and this happens for Cancel
    // too. That lets a test fill in a log file and then show that a cancelled dialog ignores it.
    if (fillDialog) fillDialog(parameters);
    return dialogResult;
  }
  std::unique_ptr<ui::ProgressWindow> OpenProgress(ui::ProgressMode, const MessageTable&) override {
    // The caller gets a real window object whose calls do nothing, so it has something to update
    // and close during a run.
    struct Silent : ui::ProgressWindow {
      void Update(std::uint64_t, std::uint64_t, std::int64_t) override {}
      void Close() override {}
    };
    return std::make_unique<Silent>();
  }
  std::optional<std::string> PickFile(std::string_view, std::string_view) override { return std::nullopt; }
  bool OpenWithDesktop(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
};

class StartupDecision : public ::testing::Test {
 protected:
  // A program whose configuration store cannot be made: uploads end at the
  // database with message 198.
  int Run(const std::vector<std::string>& arguments) {
    // The script is copied into the toolkit here, so a test must set dialogResult_, fillDialog_
    // and questionAnswer_ before it calls Run; later changes have no effect on that run.
    auto toolkit = std::make_unique<ScriptedToolkit>();
    toolkit->dialogResult = dialogResult_;
    toolkit->fillDialog = fillDialog_;
    toolkit->questionAnswer = questionAnswer_;
    // The plain pointer has to be taken now, because the factory below moves the unique_ptr away
    // and leaves the local one null.
    toolkit_ = toolkit.get();
    // The factory captures the local toolkit by reference and moves out of it, so it can deliver
    // the toolkit once and must not be called after Run has returned. The second factory yields a
    // null configuration, which stands for the store that cannot be made.
    program_ = std::make_unique<Program>(
        Language::English, [&](const MessageTable&) { return std::move(toolkit); },
        [] { return std::unique_ptr<db::Configuration>(); });
    return program_->Run(arguments);
  }
  std::string LogPath() const { return scratch_.File("run.log"); }

  runtest::Scratch scratch_;
  ui::DialogResult dialogResult_ = ui::DialogResult::Cancel;
  std::function<void(RunParameters&)> fillDialog_;
  ui::BoxAnswer questionAnswer_ = ui::BoxAnswer::No;
  // Not owned, and null until Run has been called. The tests read the recorded boxes and opened
  // paths through it.
  ScriptedToolkit* toolkit_ = nullptr;
  // Kept as a member rather than a local of Run, because the toolkit was handed over to the
  // program and the tests still look at it through toolkit_ after the run.
  std::unique_ptr<Program> program_;
};

TEST_F(StartupDecision, CancelledDialogEndsWithoutALog) {
  // The log file is named although the dialog is cancelled, so its absence at the end shows that
  // the cancel came before the log was opened.
  fillDialog_ = [&](RunParameters& p) { p.logFile = LogPath(); };
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(toolkit_->dialogsShown, 1);
  EXPECT_TRUE(toolkit_->boxes.empty());
  EXPECT_FALSE(runtest::PathExists(LogPath()));
}

TEST_F(StartupDecision, DialogStartsWithTheDefaults) {
  RunParameters seen;
  // Takes a copy of the parameters just as the dialog receives them. The result stays Cancel, so
  // no run follows.
  fillDialog_ = [&](RunParameters& p) { seen = p; };
  Run({});
  EXPECT_EQ(seen.uploadFile, "");
  EXPECT_EQ(seen.logOption, 1);
  EXPECT_EQ(seen.appendToLog, 0);
  EXPECT_EQ(seen.runMode, kNothingChosen);
  EXPECT_FALSE(seen.validateRequested);
}

// One answer of the dialog that does not fit together, either by its result or by its run mode and
// validate flag.
struct InconsistentCase {
  const char* name;
  ui::DialogResult result;
  int runMode;
  bool validate;
};

class StartupInconsistent : public StartupDecision, public ::testing::WithParamInterface<InconsistentCase> {};

TEST_P(StartupInconsistent, ShowsTheErrorBox) {
  dialogResult_ = GetParam().result;
  // The catalog and the log file are good in each case, which leaves the result, the mode and the
  // flag as the only cause of the error.
  fillDialog_ = [&](RunParameters& p) {
    p.uploadFile = runtest::SampleCatalog();
    p.logFile = LogPath();
    p.runMode = GetParam().runMode;
    p.validateRequested = GetParam().validate;
  };
  EXPECT_EQ(Run({}), 2);
  // An ASSERT, since the lines below index the first box and would read past an empty vector.
  ASSERT_EQ(toolkit_->boxes.size(), 1u);
  EXPECT_EQ(toolkit_->boxes[0].text, "ERROR");
  EXPECT_EQ(toolkit_->boxes[0].caption, "ERROR");
  EXPECT_EQ(toolkit_->boxes[0].icon, ui::BoxIcon::Error);
  EXPECT_FALSE(runtest::PathExists(LogPath())) << "no run was started";
}

// Mode and flag must agree: upload mode with the flag set is refused, and so is validate mode
// without it. OtherResult carries a pair that is accepted with Ok, so there the dialog's result
// alone leads to the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupInconsistent,
    ::testing::Values(InconsistentCase{"OtherResult", ui::DialogResult::Other, kUploadMode, false},
                      InconsistentCase{"NothingChosen", ui::DialogResult::Ok, kNothingChosen, false},
                      InconsistentCase{"UploadWithValidateFlag", ui::DialogResult::Ok, kUploadMode, true},
                      InconsistentCase{"ValidateWithoutFlag", ui::DialogResult::Ok, kValidateMode, false}),
    [](const ::testing::TestParamInfo<InconsistentCase>& param) { return std::string(param.param.name); });

TEST_F(StartupDecision, ArgumentsWithAnExistingFileRunWithoutTheDialog) {
  // A readable catalog after /f is enough to skip the dialog. With /v but no /x there is nothing
  // to validate against, hence status 1 and the extra sentence before the completion text.
  EXPECT_EQ(Run({"/f", runtest::SampleCatalog(), "/l", LogPath(), "/v"}), 1);
  EXPECT_EQ(toolkit_->dialogsShown, 0);
  ASSERT_EQ(toolkit_->boxes.size(), 1u);
  EXPECT_EQ(toolkit_->boxes[0].text,
            "Nothing was validated: no XSD file was given (/x FILE).\n"
            "Zorvan verify is completed. Do you want to open the log file?");
  EXPECT_EQ(toolkit_->boxes[0].caption, "Zorvan");
  EXPECT_EQ(toolkit_->boxes[0].icon, ui::BoxIcon::Question);
  EXPECT_TRUE(toolkit_->opened.empty()) << "answered No";
}

TEST_F(StartupDecision, YesOpensTheLogWithTheDesktop) {
  questionAnswer_ = ui::BoxAnswer::Yes;
  dialogResult_ = ui::DialogResult::Ok;
  fillDialog_ = [&](RunParameters& p) {
    p.uploadFile = runtest::SampleCatalog();
    p.logFile = LogPath();
    p.runMode = kUploadMode;
  };
  EXPECT_EQ(Run({}), 1) << "no database";
  ASSERT_EQ(toolkit_->boxes.size(), 1u);
  EXPECT_EQ(toolkit_->boxes[0].text, "The upload was rolled back: nothing of the document was written.\nZorvan is completed. Do you want to open the log file?");
  // Compares the whole list, so the log must be opened exactly once and nothing else with it.
  EXPECT_EQ(toolkit_->opened, std::vector<std::string>{LogPath()});
  const std::string log = runtest::ReadFile(LogPath());
  EXPECT_EQ(runtest::RecordsEndingWith(log, "Error while initializing the database."), 1u) << log;
}

TEST_F(StartupDecision, UploadWithoutLogEndsWithThePlainBox) {
  dialogResult_ = ui::DialogResult::Ok;
  // No log file is set here, which is what turns the Yes/No question into a plain information box
  // with an Ok button: there is no log to offer.
  fillDialog_ = [&](RunParameters& p) {
    p.uploadFile = runtest::SampleCatalog();
    p.runMode = kUploadMode;
  };
  EXPECT_EQ(Run({}), 1);
  ASSERT_EQ(toolkit_->boxes.size(), 1u);
  EXPECT_EQ(toolkit_->boxes[0].text, "The upload was rolled back: nothing of the document was written.\nZorvan is completed.");
  EXPECT_EQ(toolkit_->boxes[0].icon, ui::BoxIcon::Information);
  EXPECT_EQ(toolkit_->boxes[0].buttons, ui::BoxButtons::Ok);
}

}  // namespace
}  // namespace zorvan
