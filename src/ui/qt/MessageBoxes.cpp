/*
 * Builds the modal message boxes and the open-file dialog afresh on each call and turns their
 * outcome into plain values, so callers need no Qt types for the answer. Both functions block in
 * exec() until the user responds, and both pass incoming UTF-8 text through ToQt. Button captions
 * are looked up by number in the message table the caller hands in.
 */
#include "ui/qt/MessageBoxes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace zorvan::ui::qt {
namespace {

constexpr int kYesText = 300;
constexpr int kNoText = 301;
constexpr int kOkText = 302;

// The length is passed explicitly because a string_view need not end in a null character.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

BoxAnswer ShowBox(QWidget* owner, const MessageTable& messages, std::string_view text, std::string_view caption,
                  BoxIcon icon, BoxButtons buttons) {
  QMessageBox box(ToQtIcon(icon), ToQt(caption), ToQt(text), QMessageBox::NoButton, owner);
  box.setObjectName(QStringLiteral("messageBox"));
  // Without this Qt would guess the format and could render a text that contains tags as rich
  // text.
  box.setTextFormat(Qt::PlainText);
  if (buttons == BoxButtons::Ok) {
    QPushButton* ok = box.addButton(ToQt(messages.Text(kOkText)), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return BoxAnswer::Ok;
  }
  QPushButton* yes = box.addButton(ToQt(messages.Text(kYesText)), QMessageBox::YesRole);
  QPushButton* no = box.addButton(ToQt(messages.Text(kNoText)), QMessageBox::NoRole);
  yes->setObjectName(QStringLiteral("yesButton"));
  no->setObjectName(QStringLiteral("noButton"));
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  // The buttons are custom ones, so the clicked pointer decides here and not the return value of
  // exec().
  return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
}

std::optional<std::string> PickFileWith(QWidget* owner, std::string_view filterName, std::string_view pattern) {
  QFileDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("filePicker"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  // One entry, e.g. "XML Files (*.XML)"; the patterns match without regard to
  // case, so "*.XML" also finds "catalog.xml".
  dialog.setNameFilter(ToQt(filterName) + QStringLiteral(" (") + ToQt(pattern) + QStringLiteral(")"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  // A relative name becomes a full path here, and toStdString() gives UTF-8, the encoding ToQt
  // expects.
  return QFileInfo(chosen.front()).absoluteFilePath().toStdString();
}

}  // namespace zorvan::ui::qt
