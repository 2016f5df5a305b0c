/*
 * Builds two reading windows: the help with its contents tree beside a page view, and a plain text
 * view for a log. In the help window each tree item carries its page name, and a change of the
 * current item loads that page, so selecting the first item at the end of the constructor also
 * shows the first page. Both windows share the same close button row.
 */
#include "ui/qt/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/HelpPages.h"

namespace zorvan::ui::qt {
namespace {

constexpr int kHelpCaption = 555;
constexpr int kCloseText = 556;

// The reject role makes a click raise the box's rejected signal, which closes the dialog; the
// dialog owns the row as its parent.
QDialogButtonBox* CloseButton(QDialog& dialog, const MessageTable& messages) {
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* close = buttons->addButton(QString::fromStdString(messages.Text(kCloseText)), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

HelpWindow::HelpWindow(const std::string& folder, const MessageTable& messages, QWidget* owner)
    : QDialog(owner), contents_(new QTreeWidget), page_(new QTextBrowser) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(QString::fromStdString(messages.Text(kHelpCaption)));
  contents_->setObjectName(QStringLiteral("helpContents"));
  contents_->setHeaderHidden(true);
  page_->setObjectName(QStringLiteral("helpPage"));
  // The topics name their pages relative to this folder, so the browser needs it to find them.
  page_->setSearchPaths({QString::fromStdString(folder)});
  page_->setOpenExternalLinks(true);
  for (const HelpTopic& topic : ReadTableOfContents(folder + "toc.hhc")) {
    // Titles are HTML text (entities such as &auml;).
    const QString title = QTextDocumentFragment::fromHtml(QString::fromStdString(topic.title)).toPlainText();
    auto* item = new QTreeWidgetItem(contents_, {title});
    item->setData(0, Qt::UserRole, QString::fromStdString(topic.page));
  }
  // Connected before the first item is selected below, or that selection would load nothing. The
  // item is null when the tree has no current item.
  connect(contents_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item != nullptr) page_->setSource(QUrl(item->data(0, Qt::UserRole).toString()));
  });
  // Made without a parent: the layout hands the splitter to the dialog and the splitter adopts its
  // panes, so they are deleted with the window.
  auto* splitter = new QSplitter;
  splitter->addWidget(contents_);
  splitter->addWidget(page_);
  splitter->setStretchFactor(1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  layout->addWidget(CloseButton(*this, messages));
  resize(820, 560);
  if (contents_->topLevelItemCount() > 0) contents_->setCurrentItem(contents_->topLevelItem(0));
}

TextFileWindow::TextFileWindow(const std::string& path, const std::string& caption, const MessageTable& messages,
                               QWidget* owner)
    : QDialog(owner) {
  setObjectName(QStringLiteral("textFileWindow"));
  setWindowTitle(QString::fromStdString(caption));
  auto* text = new QPlainTextEdit;
  text->setObjectName(QStringLiteral("textFileContents"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // When the file cannot be opened the window still appears, with no text in it.
  QFile file(QString::fromStdString(path));
  // The log is ISO 8859-1 with CRLF line ends.
  if (file.open(QIODevice::ReadOnly)) text->setPlainText(QString::fromLatin1(file.readAll()).remove(QChar('\r')));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(CloseButton(*this, messages));
  resize(900, 600);
}

}  // namespace zorvan::ui::qt
