/*
 * Builds the main dialog in code, laid out in dialog units, and the small About box it opens.
 * Input flows from the controls into the run's parameters: a change in a file field carries the
 * paths across, and Upload or Validate copy the controls again, check the files and only then set
 * the run mode and accept. A file that fails its check keeps the dialog open with that field
 * selected. BuildControls has to run before the methods that fill or read the controls, since it
 * creates them.
 */
#include "ui/qt/MainDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include "ui/FileExists.h"
#include "ui/qt/DialogUnits.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/ProgramIcon.h"

namespace zorvan::ui::qt {
namespace {

constexpr int kAboutEntry = 101;
constexpr int kUploadInvalid = 176;
constexpr int kInvalidFileCaption = 177;
constexpr int kValidateUploadInvalid = 179;
constexpr int kSchemaInvalid = 180;
constexpr int kUploadLabel = 206;
constexpr int kSchemaLabel = 207;
constexpr int kLogLabel = 208;
constexpr int kDetailLabel = 209;
constexpr int kAppendText = 210;
constexpr int kUploadText = 211;
constexpr int kCancelText = 212;
constexpr int kValidateText = 213;
constexpr int kHelpText = 214;
constexpr int kErrorsEntry = 215;
constexpr int kWarningsEntry = 216;
constexpr int kInfoEntry = 217;
constexpr int kCaption = 218;
constexpr int kAboutCaption = 303;
constexpr int kAboutVersion = 304;
constexpr int kAboutLine = 305;
constexpr int kOkText = 302;

// Texts of this dialog are fetched into buffers of 100 characters.
constexpr std::size_t kTextUnits = 100;

QString Text(const MessageTable& messages, int id) {
  return QString::fromStdString(LoadMessage(messages, id, kTextUnits));
}

// The entry's text without its mnemonic marker, for a tool tip.
QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// The completer belongs to its field, while the one model is shared by the three file fields and
// belongs to the dialog.
void InstallFileCompletion(QLineEdit* edit, QFileSystemModel* model) {
  auto* completer = new QCompleter(model, edit);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->setCaseSensitivity(Qt::CaseSensitive);
  edit->setCompleter(completer);
}

}  // namespace

// `help` and `picker` may be empty: the Help button and F1, or the browse buttons, then do
// nothing.
MainDialog::MainDialog(RunParameters& parameters, const MessageTable& messages, std::function<void()> help,
                       Picker picker)
    : QDialog(nullptr),
      parameters_(parameters),
      messages_(messages),
      help_(std::move(help)),
      picker_(std::move(picker)) {
  setObjectName(QStringLiteral("mainDialog"));
  // A caption bar with the window menu and a place in the task bar; no
  // "What's this" help: F1 and the Help button are the help.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint);
  setWindowIcon(ProgramIcon());
  setWindowTitle(Text(messages_, kCaption));
  BuildControls();
  FillControlsFromFields();
}

void MainDialog::BuildControls() {
  // The units come from the dialog's own font, so a font set later would not change the layout.
  const DialogUnits du(font());

  // The label is 10 units high and starts 2 below its row, to sit about midway beside a field of
  // 15: row 5 puts the label at 7 to 17 and the field at 5 to 20.
  auto label = [&](int id, const char* name, int x, int y) {
    auto* widget = new QLabel(Text(messages_, id), this);
    widget->setObjectName(QString::fromLatin1(name));
    du.Place(*widget, x, y + 2, 108, 10);
    return widget;
  };
  // Takes the exact rectangle instead of going through Place, whose size hint could widen the
  // field. It ends at 126 + 154 = 280, 4 units before the browse button at 284.
  auto edit = [&](const char* name, int y) {
    auto* widget = new QLineEdit(this);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(du.Rect(126, y, 154, 15));
    return widget;
  };
  auto browse = [&](const char* name, int y) {
    auto* widget = new QPushButton(QStringLiteral("..."), this);
    widget->setObjectName(QString::fromLatin1(name));
    // An auto-default button with the focus would take Enter for itself; this way Enter still
    // reaches the default button, Upload.
    widget->setAutoDefault(false);
    widget->setGeometry(du.Rect(284, y, 23, 15));
    return widget;
  };
  // The four buttons start 74 units apart, which leaves gaps of 8 between widths of 66. The last
  // ends at 241 + 66 = 307, level with the browse buttons at 284 + 23. Place can widen a button
  // whose text needs more room.
  auto button = [&](int id, const char* name, int x) {
    auto* widget = new QPushButton(Text(messages_, id), this);
    widget->setObjectName(QString::fromLatin1(name));
    du.Place(*widget, x, 96, 66, 14);
    return widget;
  };

  QLabel* uploadLabel = label(kUploadLabel, "uploadFileLabel", 7, 5);
  uploadEdit_ = edit("uploadFile", 5);
  uploadBrowse_ = browse("uploadBrowse", 5);
  QLabel* schemaLabel = label(kSchemaLabel, "schemaFileLabel", 8, 23);
  schemaEdit_ = edit("schemaFile", 23);
  schemaBrowse_ = browse("schemaBrowse", 23);
  QLabel* logLabel = label(kLogLabel, "logFileLabel", 7, 41);
  logEdit_ = edit("logFile", 41);
  logBrowse_ = browse("logBrowse", 41);
  QLabel* detailLabel = label(kDetailLabel, "logDetailsLabel", 7, 59);
  detailList_ = new QComboBox(this);
  detailList_->setObjectName(QStringLiteral("logDetails"));
  detailList_->setEditable(false);
  // The position in this list is the value stored in logOption: 0 for errors, 1 for warnings, 2
  // for information. Reordering the entries would change what a stored option means.
  for (int id : {kErrorsEntry, kWarningsEntry, kInfoEntry}) detailList_->addItem(Text(messages_, id));
  detailList_->setGeometry(du.Rect(126, 59, 131, 15));
  appendBox_ = new QCheckBox(Text(messages_, kAppendText), this);
  appendBox_->setObjectName(QStringLiteral("appendToLog"));
  du.Place(*appendBox_, 7, 78, 173, 12);

  uploadButton_ = button(kUploadText, "uploadButton", 19);
  validateButton_ = button(kValidateText, "validateButton", 93);
  helpButton_ = button(kHelpText, "helpButton", 167);
  cancelButton_ = button(kCancelText, "cancelButton", 241);
  uploadButton_->setDefault(true);

  // A buddy receives the focus when the mnemonic in its label's text is pressed.
  uploadLabel->setBuddy(uploadEdit_);
  schemaLabel->setBuddy(schemaEdit_);
  logLabel->setBuddy(logEdit_);
  detailLabel->setBuddy(detailList_);

  // The desktop gives a dialog no window menu of its own to add the About
  // entry to: it is in the dialog's context menu and behind the icon button.
  const QString aboutText = Text(messages_, kAboutEntry);
  // An empty text means no About entry at all. contextMenuEvent makes the same test, so the button
  // and the menu entry are offered or left out together.
  if (!aboutText.isEmpty()) {
    aboutButton_ = new QToolButton(this);
    aboutButton_->setObjectName(QStringLiteral("aboutButton"));
    aboutButton_->setIcon(ProgramIcon());
    aboutButton_->setAutoRaise(true);
    aboutButton_->setToolTip(WithoutMnemonic(aboutText));
    aboutButton_->setGeometry(du.Rect(284, 77, 23, 14));
    connect(aboutButton_, &QToolButton::clicked, this, &MainDialog::ShowAbout);
  }

  // File-name completion from the file system for the three file fields.
  auto* model = new QFileSystemModel(this);
  // QFileSystemModel fetches nothing until a root path has been set.
  model->setRootPath(QString());
  model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
  for (QLineEdit* field : {uploadEdit_, logEdit_, schemaEdit_}) InstallFileCompletion(field, model);

  // Keyboard order of the template.
  QWidget* order[] = {uploadEdit_,  uploadBrowse_, schemaEdit_,     schemaBrowse_, logEdit_,     logBrowse_,
                      detailList_,  appendBox_,    uploadButton_,   validateButton_, helpButton_, cancelButton_};
  // setTabOrder links one pair at a time, so the twelve widgets take eleven calls, each starting
  // where the one before ended.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  if (aboutButton_ != nullptr) setTabOrder(cancelButton_, aboutButton_);

  for (QLineEdit* field : {uploadEdit_, schemaEdit_, logEdit_}) {
    connect(field, &QLineEdit::textChanged, this, [this] { CopyControlsToFields(false); });
  }
  connect(uploadBrowse_, &QPushButton::clicked, this, [this] { Browse("XML Files", "*.XML", uploadEdit_); });
  connect(schemaBrowse_, &QPushButton::clicked, this, [this] { Browse("XSD Files", "*.XSD", schemaEdit_); });
  connect(logBrowse_, &QPushButton::clicked, this, [this] { Browse("All Files", "*.*", logEdit_); });
  connect(uploadButton_, &QPushButton::clicked, this, &MainDialog::Upload);
  connect(validateButton_, &QPushButton::clicked, this, &MainDialog::Validate);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  // The lambda is copied into both connections, so the button and F1 do the same.
  auto runHelp = [this] {
    if (help_) help_();
  };
  connect(helpButton_, &QPushButton::clicked, this, runHelp);
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WindowShortcut);
  connect(f1, &QShortcut::activated, this, runHelp);

  // Comes last because it measures the placed children. With nothing enlarged the buttons end at
  // 96 + 14 = 110 units, and the margin of 7 makes 117, so the minimum height of 118 decides;
  // larger controls make the window grow.
  FitWindow(*this, du, 322, 118, 7);
}

void MainDialog::FillControlsFromFields() {
  uploadEdit_->setText(QString::fromStdString(parameters_.uploadFile));
  schemaEdit_->setText(QString::fromStdString(parameters_.schemaFile));
  logEdit_->setText(QString::fromStdString(parameters_.logFile));
  appendBox_->setChecked(parameters_.appendToLog != 0);
  const int option = parameters_.logOption;
  // An option outside the list selects entry 1, the warnings, which is also the default in
  // RunParameters.
  detailList_->setCurrentIndex(option >= 0 && option < detailList_->count() ? option : 1);
}

void MainDialog::CopyControlsToFields(bool withLogOption) {
  parameters_.uploadFile = uploadEdit_->text().toStdString();
  parameters_.schemaFile = schemaEdit_->text().toStdString();
  parameters_.logFile = logEdit_->text().toStdString();
  parameters_.appendToLog = appendBox_->isChecked() ? 1 : 0;
  // Only Upload and Validate ask for this, so cancelling the dialog leaves logOption as it was.
  if (withLogOption) parameters_.logOption = detailList_->currentIndex();
}

void MainDialog::Browse(std::string_view filterName, std::string_view pattern, QLineEdit* edit) {
  if (!picker_) return;
  // A cancelled picker leaves the field alone. Setting the text raises textChanged, which carries
  // the chosen path into the parameters.
  if (auto chosen = picker_(this, filterName, pattern)) edit->setText(QString::fromStdString(*chosen));
}

void MainDialog::ReportInvalidFile(int textId, QLineEdit* edit) {
  ShowBox(this, messages_, LoadMessage(messages_, textId, kTextUnits), LoadMessage(messages_, kInvalidFileCaption, kTextUnits),
          BoxIcon::Error, BoxButtons::Ok);
  // The whole path is selected, so that typing replaces it.
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

void MainDialog::Upload() {
  // The checks below read the parameters, not the controls, so the copy has to come first.
  CopyControlsToFields(true);
  if (!FileExists(parameters_.uploadFile)) {
    ReportInvalidFile(kUploadInvalid, uploadEdit_);
    return;
  }
  // Set only after the check, so a refused file leaves runMode unchanged. The schema file is not
  // checked for an upload.
  parameters_.runMode = kUploadMode;
  accept();
}

void MainDialog::Validate() {
  CopyControlsToFields(true);
  // The upload file is checked before the schema, and the first failure returns, so one click
  // reports one file at most. The text for a missing upload file differs from the one Upload
  // shows.
  if (!FileExists(parameters_.uploadFile)) {
    ReportInvalidFile(kValidateUploadInvalid, uploadEdit_);
    return;
  }
  if (!FileExists(parameters_.schemaFile)) {
    ReportInvalidFile(kSchemaInvalid, schemaEdit_);
    return;
  }
  // The choice is recorded in both fields, and only once both files have passed.
  parameters_.runMode = kValidateMode;
  parameters_.validateRequested = true;
  accept();
}

void MainDialog::ShowAbout() {
  AboutDialog about(messages_, this);
  // exec returns when the box has been closed, so a local object is enough.
  about.exec();
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  const QString aboutText = Text(messages_, kAboutEntry);
  if (aboutText.isEmpty()) return;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("dialogMenu"));
  menu.addAction(aboutText, this, &MainDialog::ShowAbout);
  // The menu needs screen coordinates, hence the global position; exec blocks until the menu
  // closes, so it can be local.
  menu.exec(event->globalPos());
}

AboutDialog::AboutDialog(const MessageTable& messages, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(Text(messages, kAboutCaption));
  setWindowIcon(ProgramIcon());
  const DialogUnits du(font());

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("aboutIcon"));
  icon->setPixmap(ProgramIconPixmap(32));
  // The position is in dialog units but the size in pixels, to match the pixmap of 32.
  icon->setGeometry(du.X(11), du.Y(17), 32, 32);
  auto* version = new QLabel(Text(messages, kAboutVersion), this);
  version->setObjectName(QStringLiteral("aboutVersion"));
  du.Place(*version, 40, 10, 119, 8);
  auto* line = new QLabel(Text(messages, kAboutLine), this);
  line->setObjectName(QStringLiteral("aboutLine"));
  du.Place(*line, 40, 25, 119, 8);

  auto* ok = new QPushButton(Text(messages, kOkText), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  du.Place(*ok, 178, 7, 50, 14);
  // A longer text pushes the button to the right instead of running under it.
  const int textRight = std::max(version->geometry().right(), line->geometry().right()) + du.X(8);
  // Texts that fit end at 40 + 119 = 159 units, and the gap of 8 makes 167, so the button stays at
  // 178. It moves only when Place has widened a text beyond that.
  if (ok->x() < textRight) ok->move(textRight, ok->y());
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // Runs after the button may have moved, so that the window is wide enough for its final place.
  FitWindow(*this, du, 235, 55, 7);
}

}  // namespace zorvan::ui::qt
