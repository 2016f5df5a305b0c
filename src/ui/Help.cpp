#include "ui/Help.h"

#include "ui/FileExists.h"

namespace zorvan::ui {
namespace {

constexpr int kHelpNotFound = 222;
constexpr int kChooseFile = 223;

}  // namespace

std::string HelpFileName(int localeId) { return "zorvan_" + std::to_string(localeId) + ".chm"; }

void ShowHelp(Toolkit& toolkit, const MessageTable& messages, int localeId) {
  const std::string name = HelpFileName(localeId);
  if (FileExists(name)) {
    toolkit.OpenWithDesktop(name);
    return;
  }
  const BoxAnswer answer = toolkit.ShowMessageBox(messages.Text(kHelpNotFound), messages.Text(kChooseFile),
                                                  BoxIcon::Question, BoxButtons::YesNo);
  if (answer != BoxAnswer::Yes) return;
  if (auto chosen = toolkit.PickFile("CHM Files", "*.CHM")) toolkit.OpenWithDesktop(*chosen);
}

}  // namespace zorvan::ui
