#pragma once
// The help inside the program: the table of contents beside the page it
// opens, from the HTML pages the CHM files are compiled from.
#include <QDialog>

#include <string>

#include "base/Messages.h"

class QTextBrowser;
class QTreeWidget;

namespace zorvan::ui::qt {

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  // `folder` holds toc.hhc and the pages (with a trailing slash).
  HelpWindow(const std::string& folder, const MessageTable& messages, QWidget* owner);

  QTreeWidget* Contents() const { return contents_; }
  QTextBrowser* Page() const { return page_; }

 private:
  QTreeWidget* contents_;
  QTextBrowser* page_;
};

// A text file shown read-only, for a log that no desktop application opens.
class TextFileWindow : public QDialog {
  Q_OBJECT

 public:
  TextFileWindow(const std::string& path, const std::string& caption, const MessageTable& messages, QWidget* owner);
};

}  // namespace zorvan::ui::qt
