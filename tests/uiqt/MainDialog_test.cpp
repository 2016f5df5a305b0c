// The main dialog: its controls and defaults, the checks of Upload and
// Validate with their boxes and focus, the pickers, Help, Cancel and Escape,
// and the German texts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <fstream>
#include <string>

#include "uiqt/QtTestSupport.h"
#include "ui/qt/MainDialog.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/QtToolkit.h"

namespace zorvan::ui::qt {
namespace {

using uiqt_test::AnswerNextBox;
using uiqt_test::BoxSeen;
using uiqt_test::WhenModal;

// Looks up the expected text by message number, so a test follows the table when wording changes.
// fromStdString decodes UTF-8, which keeps the umlauts of the German texts intact.
QString Text(const MessageTable& messages, int id) { return QString::fromStdString(messages.Text(id)); }

// A scratch folder with an existing catalog file and schema file.
class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget, and these tests create widgets
    // directly.
    uiqt_test::Application();
    std::string pattern = ::testing::TempDir() + "uiqt-dialog-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    catalog_ = folder_ + "/catalog.xml";
    schema_ = folder_ + "/bmecat.xsd";
    // The temporary stream closes at the end of the statement, so the content is on disk before a
    // dialog checks the path.
    std::ofstream(catalog_) << "<BMECAT/>";
    std::ofstream(schema_) << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'/>";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The dialog over `parameters_`, with the real picker; Help counts calls.
  std::unique_ptr<MainDialog> MakeDialog(const MessageTable& messages) {
    // The dialog works on the fixture's parameters_ itself, which is how the tests read the
    // outcome. Dialogs made one after another in a loop share these values, so what one writes is
    // still there for the next.
    auto dialog = std::make_unique<MainDialog>(
        parameters_, messages, [this] { ++helpCalls_; },
        [](QWidget* owner, std::string_view name, std::string_view pattern) {
          return PickFileWith(owner, name, pattern);
        });
    return dialog;
  }

  // Finds a control by object name and type. A miss is reported with the name, yet null is still
  // returned, because a fatal assertion cannot be used in a function that returns a value.
  template <typename T>
  static T* Child(QWidget& dialog, const char* name) {
    T* child = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Runs the dialog modally; `drive` is called once it is up.
  int Exec(MainDialog& dialog, std::function<void(MainDialog&)> drive) {
    // The handler must be in place before exec, which blocks until the dialog closes. Something in
    // `drive`, or in a box callback it triggers, therefore has to accept or reject the dialog, or
    // the test would not end.
    WhenModal<MainDialog>([drive = std::move(drive)](MainDialog& shown) { drive(shown); }, "mainDialog");
    return dialog.exec();
  }

  std::string folder_, catalog_, schema_;
  RunParameters parameters_;
  int helpCalls_ = 0;
};

TEST_F(MainDialogTest, StartsWithTheDefaultsAndTheTemplateTexts) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  EXPECT_EQ(dialog->windowTitle(), "Zorvan Upload");
  for (const char* name : {"uploadFile", "schemaFile", "logFile"}) {
    EXPECT_TRUE(Child<QLineEdit>(*dialog, name)->text().isEmpty()) << name;
  }
  EXPECT_FALSE(Child<QCheckBox>(*dialog, "appendToLog")->isChecked());
  auto* details = Child<QComboBox>(*dialog, "logDetails");
  ASSERT_EQ(details->count(), 3);
  EXPECT_EQ(details->itemText(0), "Errors");
  EXPECT_EQ(details->itemText(1), "Errors and Warnings");
  EXPECT_EQ(details->itemText(2), "Errors, Warnings and Info");
  // Index 1 is preselected, the middle level. Tests that check copying pick 0 or 2 so that the
  // default cannot pass for a chosen value.
  EXPECT_EQ(details->currentIndex(), 1);
  EXPECT_FALSE(details->isEditable());

  const std::pair<const char*, const char*> texts[] = {
      {"uploadFileLabel", "BMECat Upload File :"}, {"schemaFileLabel", "Schema XSD File :"},
      {"logFileLabel", "Log File :"},              {"logDetailsLabel", "Log Details :"}};
  for (const auto& [name, text] : texts) EXPECT_EQ(Child<QLabel>(*dialog, name)->text(), text) << name;
  EXPECT_EQ(Child<QCheckBox>(*dialog, "appendToLog")->text(), "Append to existing log file");
  const std::pair<const char*, const char*> buttons[] = {
      {"uploadButton", "Upload"}, {"validateButton", "Validate"}, {"helpButton", "Help"}, {"cancelButton", "Cancel"}};
  for (const auto& [name, text] : buttons) EXPECT_EQ(Child<QPushButton>(*dialog, name)->text(), text) << name;
  // The default button is the one QDialog clicks when Enter is pressed in a field.
  EXPECT_TRUE(Child<QPushButton>(*dialog, "uploadButton")->isDefault());
  for (const char* name : {"uploadBrowse", "schemaBrowse", "logBrowse"}) {
    EXPECT_EQ(Child<QPushButton>(*dialog, name)->text(), "...") << name;
  }
  EXPECT_EQ(Child<QToolButton>(*dialog, "aboutButton")->toolTip(), "About zorvan...");
}

TEST_F(MainDialogTest, KeyboardOrderFollowsTheTemplate) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  const char* order[] = {"uploadFile", "uploadBrowse", "schemaFile",   "schemaBrowse",   "logFile",    "logBrowse",
                         "logDetails", "appendToLog",  "uploadButton", "validateButton", "helpButton", "cancelButton"};
  // Twelve names give eleven neighbouring pairs, from uploadFile to uploadBrowse up to helpButton
  // to cancelButton. The bound i + 1 keeps order[i + 1] inside the array.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    // The focus chain also holds widgets that Tab does not stop at, such as labels, so the loop
    // below moves on until it meets one that accepts Tab. An unlisted Tab stop between two names
    // would fail the comparison.
    QWidget* next = Child<QWidget>(*dialog, order[i])->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next->objectName(), QString::fromLatin1(order[i + 1])) << order[i];
  }
}

TEST_F(MainDialogTest, UploadRefusesAMissingCatalogFileAndKeepsTheDialogOpen) {
  const MessageTable messages(Language::English);
  // An empty field, a path that does not exist, and a path that exists but is a folder: all three
  // must be refused with the same box.
  const std::string cases[] = {"", folder_ + "/missing.xml", folder_};
  for (const std::string& upload : cases) {
    SCOPED_TRACE(upload);
    auto dialog = MakeDialog(messages);
    // Focus starts in another field, so finding it in uploadFile later shows that the refusal
    // moved it there.
    Child<QLineEdit>(*dialog, "schemaFile")->setFocus();
    Child<QLineEdit>(*dialog, "uploadFile")->setText(QString::fromStdString(upload));
    BoxSeen seen;
    bool stillOpen = false;
    QWidget* focus = nullptr;
    // Registered before Exec because Upload opens the box while the dialog is running. The
    // callback records visibility and focus after OK and then rejects the dialog, without which
    // exec would go on waiting.
    AnswerNextBox(seen, "okButton", [&] {
      stillOpen = dialog->isVisible();
      focus = dialog->focusWidget();
      dialog->reject();
    });
    const int result = Exec(*dialog, [](MainDialog& shown) { shown.Upload(); });
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, Text(messages, 176));
    EXPECT_EQ(seen.caption, "Invalid File");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{"OK"});
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focus, Child<QLineEdit>(*dialog, "uploadFile"));
    // Rejected stems from the callback. If Upload had accepted the path, the dialog would have
    // closed with Accepted and another run mode.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(parameters_.runMode, kNothingChosen);
  }
}

TEST_F(MainDialogTest, EnterInTheCatalogFieldIsUpload) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  BoxSeen seen;
  // The catalog field is left empty, so reaching Upload shows message 176. The box thus proves
  // that Enter got there without a real file being needed.
  AnswerNextBox(seen, "okButton", [&] { dialog->reject(); });
  Exec(*dialog, [](MainDialog& shown) {
    QLineEdit* edit = shown.findChild<QLineEdit*>("uploadFile");
    edit->setFocus();
    // The line edit passes Return on to the dialog, which clicks its default button.
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(seen.text, Text(messages, 176));
}

TEST_F(MainDialogTest, ValidateChecksTheCatalogThenTheSchema) {
  const MessageTable messages(Language::English);
  // One refused input: the two paths, the number of the expected message and the name of the field
  // that must receive the focus.
  struct Case {
    std::string upload, schema;
    int message;
    const char* focus;
  };
  // The first case has a good schema and a missing catalog, the other two a good catalog and an
  // unusable schema, so each message can be traced to one field. Validate reports a bad catalog
  // with 179, where Upload uses 176.
  const Case cases[] = {
      {folder_ + "/missing.xml", schema_, 179, "uploadFile"},
      {catalog_, "", 180, "schemaFile"},
      {catalog_, folder_ + "/missing.xsd", 180, "schemaFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload + " / " + c.schema);
    auto dialog = MakeDialog(messages);
    Child<QLineEdit>(*dialog, "uploadFile")->setText(QString::fromStdString(c.upload));
    Child<QLineEdit>(*dialog, "schemaFile")->setText(QString::fromStdString(c.schema));
    // The focus is parked on a button that no case expects, so both target fields have to gain it
    // through the refusal.
    Child<QPushButton>(*dialog, "cancelButton")->setFocus();
    BoxSeen seen;
    bool stillOpen = false;
    QWidget* focus = nullptr;
    AnswerNextBox(seen, "okButton", [&] {
      stillOpen = dialog->isVisible();
      focus = dialog->focusWidget();
      dialog->reject();
    });
    Exec(*dialog, [](MainDialog& shown) { shown.findChild<QPushButton*>("validateButton")->click(); });
    EXPECT_EQ(seen.text, Text(messages, c.message));
    EXPECT_EQ(seen.caption, "Invalid File");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(focus, Child<QLineEdit>(*dialog, c.focus));
    // A refused Validate must leave no trace in the parameters: neither the mode nor the flag may
    // be set before both checks have passed.
    EXPECT_EQ(parameters_.runMode, kNothingChosen);
    EXPECT_FALSE(parameters_.validateRequested);
  }
}

TEST_F(MainDialogTest, UploadAcceptsAMissingSchemaAndANewLogFile) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  Child<QLineEdit>(*dialog, "uploadFile")->setText(QString::fromStdString(catalog_));
  // The same missing schema that makes Validate stop with message 180 is let through by Upload and
  // handed on unchanged.
  Child<QLineEdit>(*dialog, "schemaFile")->setText(QString::fromStdString(folder_ + "/missing.xsd"));
  Child<QLineEdit>(*dialog, "logFile")->setText(QString::fromStdString(folder_ + "/new.log"));
  Child<QCheckBox>(*dialog, "appendToLog")->setChecked(true);
  // The chosen index becomes logOption directly, so index 2 is expected as 2 below and replaces
  // the default of 1.
  Child<QComboBox>(*dialog, "logDetails")->setCurrentIndex(2);
  const int result = Exec(*dialog, [](MainDialog& shown) { shown.findChild<QPushButton*>("uploadButton")->click(); });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(parameters_.runMode, kUploadMode);
  EXPECT_FALSE(parameters_.validateRequested);
  EXPECT_EQ(parameters_.uploadFile, catalog_);
  EXPECT_EQ(parameters_.schemaFile, folder_ + "/missing.xsd");
  EXPECT_EQ(parameters_.logFile, folder_ + "/new.log");
  // The checkbox state is kept as a number, with 1 for ticked.
  EXPECT_EQ(parameters_.appendToLog, 1);
  EXPECT_EQ(parameters_.logOption, 2);
}

TEST_F(MainDialogTest, ValidateWithBothFilesClosesForAValidation) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  Child<QLineEdit>(*dialog, "uploadFile")->setText(QString::fromStdString(catalog_));
  Child<QLineEdit>(*dialog, "schemaFile")->setText(QString::fromStdString(schema_));
  // Index 0 differs from the preselected 1, so the logOption check below shows that Validate reads
  // the list as well.
  Child<QComboBox>(*dialog, "logDetails")->setCurrentIndex(0);
  const int result = Exec(*dialog, [](MainDialog& shown) { shown.findChild<QPushButton*>("validateButton")->click(); });
  EXPECT_EQ(result, QDialog::Accepted);
  // Validate sets the run mode and the separate validateRequested flag together, while Upload
  // leaves the flag false.
  EXPECT_EQ(parameters_.runMode, kValidateMode);
  EXPECT_TRUE(parameters_.validateRequested);
  EXPECT_EQ(parameters_.logOption, 0);
}

TEST_F(MainDialogTest, CancelAndEscapeCloseWithCancel) {
  const MessageTable messages(Language::English);
  for (bool escape : {false, true}) {
    auto dialog = MakeDialog(messages);
    const int result = Exec(*dialog, [escape](MainDialog& shown) {
      if (escape) {
        // The line edit does not use Escape and passes it to its parent, so the key reaches the
        // dialog even when sent to a field.
        QTest::keyClick(shown.findChild<QLineEdit*>("uploadFile"), Qt::Key_Escape);
      } else {
        shown.findChild<QPushButton*>("cancelButton")->click();
      }
    });
    EXPECT_EQ(result, QDialog::Rejected) << escape;
    EXPECT_EQ(parameters_.runMode, kNothingChosen);
  }
}

TEST_F(MainDialogTest, HelpButtonAndF1AskForHelp) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  Exec(*dialog, [](MainDialog& shown) {
    // The help callback of the fixture just counts and opens no box, so the calls can follow each
    // other without answers being arranged.
    shown.findChild<QPushButton*>("helpButton")->click();
    // Shortcuts go to the active window.
    shown.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&shown));
    // F1 is sent to a list and to a text field to show that it works for the window and not for
    // one control. With the button click this makes the three calls expected below.
    QTest::keyClick(shown.findChild<QComboBox*>("logDetails"), Qt::Key_F1);
    QTest::keyClick(shown.findChild<QLineEdit*>("logFile"), Qt::Key_F1);
    shown.reject();
  });
  EXPECT_EQ(helpCalls_, 3);
}

TEST_F(MainDialogTest, CancelledPickerLeavesTheFieldAndAConfirmedOneFillsIt) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  // Setting the text also copies it into parameters_, which is why the value is expected there
  // later although nobody confirmed the dialog.
  Child<QLineEdit>(*dialog, "uploadFile")->setText("typed.xml");
  QString filterSeen;
  Exec(*dialog, [&](MainDialog& shown) {
    WhenModal<QFileDialog>(
        [&](QFileDialog& picker) {
          filterSeen = picker.nameFilters().join(';');
          picker.reject();
        },
        "filePicker");
    shown.findChild<QPushButton*>("uploadBrowse")->click();  // returns once the picker is closed
    EXPECT_EQ(shown.findChild<QLineEdit*>("uploadFile")->text(), "typed.xml");

    // Registered only after the first picker has closed. Both pickers carry the same object name,
    // so two waiting handlers could not be told apart.
    WhenModal<QFileDialog>(
        [&](QFileDialog& picker) {
          uiqt_test::ChooseInPicker(picker, schema_);
        },
        "filePicker");
    shown.findChild<QPushButton*>("schemaBrowse")->click();
    shown.reject();
  });
  EXPECT_EQ(filterSeen, "XML Files (*.XML)");
  EXPECT_EQ(parameters_.uploadFile, "typed.xml");
  // The picked path must arrive in the field and in the parameters alike, as if it had been typed.
  EXPECT_EQ(parameters_.schemaFile, schema_);
  EXPECT_EQ(Child<QLineEdit>(*dialog, "schemaFile")->text().toStdString(), schema_);
}

TEST_F(MainDialogTest, PickerMatchesTheFilterWithoutRegardToCase) {
  const MessageTable messages(Language::English);
  // With catalog.xml from SetUp there are two matching files, one in each case. notes.txt and
  // bmecat.xsd do not match, so the folder also holds entries the filter has to keep out.
  std::ofstream(folder_ + "/UPPER.XML") << "<BMECAT/>";
  std::ofstream(folder_ + "/notes.txt") << "x";
  QWidget owner;
  QStringList visible;
  WhenModal<QFileDialog>(
      [&](QFileDialog& picker) {
        picker.setDirectory(QString::fromStdString(folder_));
        // This is the name Qt's own widget picker gives its file model, so the lookup depends on
        // that picker being used and not a native one. If the model is not found, the wait below
        // runs out and the checks fail.
        auto* model = picker.findChild<QFileSystemModel*>("qt_filesystem_model");
        // Limits the wait to three seconds, so a listing that never fills ends in a failed check
        // and not in a hang.
        QElapsedTimer clock;
        clock.start();
        // The file list is filled by a background thread.
        while (clock.elapsed() < 3000) {
          // The results of the background thread arrive as events, so the loop has to process
          // them; merely sleeping would leave the model empty.
          QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
          if (model != nullptr) {
            const QModelIndex root = model->index(QString::fromStdString(folder_), 0);
            QStringList names;
            for (int row = 0; row < model->rowCount(root); ++row) {
              const QModelIndex index = model->index(row, 0, root);
              // A picker may list files that fail the filter but show them disabled, so only
              // enabled rows count as offered.
              if (model->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
            }
            // Two is the number of matching files. Stopping earlier could catch the list half
            // filled, with just one of them present.
            if (names.size() >= 2) {
              visible = names;
              break;
            }
          }
        }
        picker.reject();
      },
      "filePicker");
  // Blocks while the handler above inspects the picker. Rejecting it must yield an empty optional
  // and not an empty path.
  EXPECT_FALSE(PickFileWith(&owner, "XML Files", "*.XML").has_value());
  // Sorting only steadies the order in failure messages; the checks look for names at any
  // position.
  visible.sort();
  EXPECT_TRUE(visible.contains("UPPER.XML")) << visible.join(',').toStdString();
  EXPECT_TRUE(visible.contains("catalog.xml")) << visible.join(',').toStdString();
}

TEST_F(MainDialogTest, TextChangesAreCopiedIntoTheFields) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  Child<QCheckBox>(*dialog, "appendToLog")->setChecked(true);
  // The dialog is neither shown nor run here, so the values must be copied by the controls' change
  // signals themselves and not when the dialog closes.
  QTest::keyClicks(Child<QLineEdit>(*dialog, "logFile"), "a.log");
  EXPECT_EQ(parameters_.logFile, "a.log");
  EXPECT_EQ(parameters_.appendToLog, 1);
  EXPECT_EQ(parameters_.logOption, 1);  // read only by Upload and Validate
}

TEST_F(MainDialogTest, GermanUserSeesGermanTexts) {
  const MessageTable messages(Language::German);
  auto dialog = MakeDialog(messages);
  EXPECT_EQ(dialog->windowTitle(), Text(messages, 218));
  EXPECT_EQ(Child<QLabel>(*dialog, "uploadFileLabel")->text(), Text(messages, 206));
  EXPECT_EQ(Child<QLabel>(*dialog, "schemaFileLabel")->text(), Text(messages, 207));
  EXPECT_EQ(Child<QLabel>(*dialog, "logFileLabel")->text(), Text(messages, 208));
  EXPECT_EQ(Child<QLabel>(*dialog, "logDetailsLabel")->text(), Text(messages, 209));
  EXPECT_EQ(Child<QCheckBox>(*dialog, "appendToLog")->text(), Text(messages, 210));
  EXPECT_EQ(Child<QPushButton>(*dialog, "uploadButton")->text(), "Hochladen");
  EXPECT_EQ(Child<QPushButton>(*dialog, "cancelButton")->text(), "Abbrechen");
  // A narrow literal compared with a QString is decoded as UTF-8, so this file has to stay saved
  // in that encoding for the umlaut to match.
  EXPECT_EQ(Child<QPushButton>(*dialog, "validateButton")->text(), "Prüfen");
  EXPECT_EQ(Child<QPushButton>(*dialog, "helpButton")->text(), "Hilfe");
  auto* details = Child<QComboBox>(*dialog, "logDetails");
  EXPECT_EQ(details->itemText(0), "Fehler");
  EXPECT_EQ(details->itemText(1), "Fehler und Warnungen");
  EXPECT_EQ(details->itemText(2), "Fehler, Warnungen und Info");

  BoxSeen seen;
  // The catalog field is empty, so Upload is refused and its box shows that the message boxes are
  // in German too.
  AnswerNextBox(seen, "okButton", [&] { dialog->reject(); });
  Exec(*dialog, [](MainDialog& shown) { shown.Upload(); });
  EXPECT_EQ(seen.text, Text(messages, 176));
  EXPECT_EQ(seen.caption, "Ungültige Datei");
}

// Every text fits its control in both languages, and every control lies
// inside the window.
TEST_F(MainDialogTest, NoTextIsCutOffInEitherLanguage) {
  for (Language language : {Language::English, Language::German}) {
    const MessageTable messages(language);
    auto dialog = MakeDialog(messages);
    // A child's geometry is given in the coordinates of its parent. Restricting the search to
    // direct children is what makes the comparison with dialog->rect() valid.
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const std::string name = child->objectName().toStdString();
      EXPECT_TRUE(dialog->rect().contains(child->geometry())) << name;
      if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child)) {
        // For labels and checkboxes the size hint is the room the text needs, including the tick
        // box, so the width must be at least that.
        EXPECT_LE(child->sizeHint().width(), child->width()) << name;
      }
      // A button's size hint has a style minimum; its text must fit.
      if (auto* button = qobject_cast<QPushButton*>(child)) {
        // Measures the text itself and adds 8 pixels for the frame: a text 60 pixels wide needs a
        // button of at least 68.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width()) << name;
      }
    }
  }
}

// The layout is made in units of the font: a font twice as large gives a
// window about twice as large, with the same proportions.
TEST_F(MainDialogTest, LayoutScalesWithTheFont) {
  const MessageTable messages(Language::English);
  // The font is set for the whole application, so the original is kept and restored before the
  // checks, and later tests lay out with the usual one.
  const QFont original = QApplication::font();
  QSize sizes[2];
  int index = 0;
  for (int points : {8, 16}) {
    QFont font = original;
    font.setPointSize(points);
    QApplication::setFont(font);
    // The dialog is created after the font is set because its size is read straight after
    // construction, without showing it.
    auto dialog = MakeDialog(messages);
    sizes[index++] = dialog->size();
  }
  QApplication::setFont(original);
  const double widthRatio = static_cast<double>(sizes[1].width()) / sizes[0].width();
  const double heightRatio = static_cast<double>(sizes[1].height()) / sizes[0].height();
  // Accepts ratios from 1.7 to 2.3, since font metrics are rounded to pixels and need not double
  // exactly.
  EXPECT_NEAR(widthRatio, 2.0, 0.3);
  EXPECT_NEAR(heightRatio, 2.0, 0.3);
  // About the proportions of the 322 by 118 unit template.
  EXPECT_NEAR(static_cast<double>(sizes[0].width()) / sizes[0].height(), 322.0 / 118.0, 0.4);
}

TEST_F(MainDialogTest, AboutBoxShowsNameVersionAndClosesWithOk) {
  const MessageTable messages(Language::English);
  auto dialog = MakeDialog(messages);
  QString caption, version, line;
  Exec(*dialog, [&](MainDialog& shown) {
    // Registered before the button is clicked, because that click returns only when the about box
    // has closed. The texts are copied out while the box and its labels still exist.
    WhenModal<QDialog>(
        [&](QDialog& about) {
          caption = about.windowTitle();
          version = about.findChild<QLabel*>("aboutVersion")->text();
          line = about.findChild<QLabel*>("aboutLine")->text();
          EXPECT_FALSE(about.findChild<QLabel*>("aboutIcon")->pixmap().isNull());
          auto* ok = about.findChild<QPushButton*>("okButton");
          EXPECT_TRUE(ok->isDefault());
          ok->click();
        },
        "aboutDialog");
    shown.findChild<QToolButton*>("aboutButton")->click();
    // Closing the about box must not close the dialog beneath it, so it is still visible until the
    // test rejects it.
    EXPECT_TRUE(shown.isVisible());
    shown.reject();
  });
  EXPECT_EQ(caption, "About Zorvan");
  EXPECT_EQ(version, "Zorvan Upload Version 1.0");
  EXPECT_FALSE(line.isEmpty());
}

}  // namespace
}  // namespace zorvan::ui::qt

namespace zorvan::ui::qt {
namespace {

// A user whose locale is German gets the dialog, the boxes and Qt's own texts
// in German, and the German help file number, as the program chooses them.
TEST(GermanLocaleTest, DialogBoxesAndHelpNumberFollowTheLocale) {
  uiqt_test::Application();
  // LC_ALL and LC_MESSAGES take precedence over LANG, so LANG can choose German only when neither
  // of them names another language.
  uiqt_test::ScopedEnvironment all("LC_ALL", nullptr);
  uiqt_test::ScopedEnvironment messagesLocale("LC_MESSAGES", nullptr);
  uiqt_test::ScopedEnvironment lang("LANG", "de_DE.UTF-8");
  int argc = 1;
  // The arguments are built as main would receive them: writable strings, with a null pointer
  // after the last one.
  char name[] = "zorvan";
  char* argv[] = {name, nullptr};
  std::unique_ptr<Toolkit> toolkit = MakeQtToolkit(argc, argv);
  ASSERT_NE(toolkit, nullptr);
  // The cast to a reference throws if the factory returned some other toolkit, which also fails
  // the test. 1031 is the Windows number of German (Germany).
  EXPECT_EQ(dynamic_cast<QtToolkit&>(*toolkit).LocaleId(), 1031);
  // The language of the message table is read from the environment separately from the toolkit's
  // locale number, so each of the two is checked.
  const MessageTable messages(LanguageFromEnvironment());
  ASSERT_EQ(messages.language(), Language::German);

  RunParameters parameters;
  QString caption, upload;
  BoxSeen seen;
  uiqt_test::WhenModal<MainDialog>(
      [&](MainDialog& dialog) {
        caption = dialog.windowTitle();
        upload = dialog.findChild<QPushButton*>("uploadButton")->text();
        AnswerNextBox(seen, "okButton", [&] { dialog.reject(); });
        dialog.Upload();
      },
      "mainDialog");
  EXPECT_EQ(toolkit->ShowMainDialog(parameters, messages), DialogResult::Cancel);
  EXPECT_EQ(caption, "Zorvan Hochladen");
  EXPECT_EQ(upload, "Hochladen");
  EXPECT_EQ(seen.caption, "Ungültige Datei");

  BoxSeen question;
  AnswerNextBox(question, "noButton");
  // Called outside the main dialog, to check that the button texts follow the locale for boxes
  // raised directly through the toolkit.
  EXPECT_EQ(toolkit->ShowMessageBox(messages.Text(188), messages.Text(189), BoxIcon::Question, BoxButtons::YesNo),
            BoxAnswer::No);
  EXPECT_EQ(question.buttons, (QStringList{"&Ja", "&Nein"}));
  // Qt's own texts, those of the file picker among them.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
}

}  // namespace
}  // namespace zorvan::ui::qt
