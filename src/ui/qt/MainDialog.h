#pragma once
// The main dialog: collects the values of one run (catalog file, schema file,
// log file, log details, append switch) and closes with OK for an upload or a
// validation once the files it needs exist, or with Cancel.
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Messages.h"
#include "ui/RunParameters.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zorvan::ui::qt {

class MainDialog : public QDialog {
  Q_OBJECT

 public:
  // The open-file picker: owner, filter name, pattern; the chosen path or
  // nullopt on cancel.
  using Picker = std::function<std::optional<std::string>(QWidget*, std::string_view, std::string_view)>;

  // `parameters` are the run's values: the controls start from them and are
  // copied back into them. `help` is the Help command.
  MainDialog(RunParameters& parameters, const MessageTable& messages, std::function<void()> help, Picker picker);

  // Upload: the catalog file must exist; then runMode 0 and OK.
  void Upload();
  // Validate: the catalog file and the schema file must exist; then runMode 1,
  // validateRequested and OK.
  void Validate();
  void ShowAbout();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildControls();
  void FillControlsFromFields();
  void CopyControlsToFields(bool withLogOption);
  void Browse(std::string_view filterName, std::string_view pattern, QLineEdit* edit);
  void ReportInvalidFile(int textId, QLineEdit* edit);

  RunParameters& parameters_;
  const MessageTable& messages_;
  std::function<void()> help_;
  Picker picker_;

  QLineEdit* uploadEdit_ = nullptr;   // 1000
  QLineEdit* schemaEdit_ = nullptr;   // 1006
  QLineEdit* logEdit_ = nullptr;      // 1001
  QCheckBox* appendBox_ = nullptr;    // 1005
  QComboBox* detailList_ = nullptr;   // 1002
  QPushButton* uploadBrowse_ = nullptr;  // 1003
  QPushButton* schemaBrowse_ = nullptr;  // 1007
  QPushButton* logBrowse_ = nullptr;     // 1004
  QPushButton* uploadButton_ = nullptr;   // 1
  QPushButton* validateButton_ = nullptr; // 3
  QPushButton* helpButton_ = nullptr;     // 4
  QPushButton* cancelButton_ = nullptr;   // 2
  QToolButton* aboutButton_ = nullptr;
};

// The About box: program icon, name and version, one line on what it does.
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(const MessageTable& messages, QWidget* owner);
};

}  // namespace zorvan::ui::qt
