#include "ui/Help.h"

#include <unistd.h>

#include <climits>

#include "ui/FileExists.h"
#include "ui/HelpPages.h"

namespace zorvan::ui {
namespace {

constexpr int kHelpNotFound = 222;
constexpr int kChooseFile = 223;

// The folder of the running program, with its trailing slash; empty when
// it cannot be read.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

}  // namespace

std::string FindHelpFile(int localeId) {
  const std::string name = HelpFileName(localeId);
  if (FileExists(name)) return name;
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  // Beside the program in a build folder; under share/zorvan/ once installed.
  for (const std::string& candidate : {folder + name, folder + "../share/zorvan/" + name})
    if (FileExists(candidate)) return candidate;
  return {};
}

std::string HelpFileName(int localeId) { return "zorvan_" + std::to_string(localeId) + ".chm"; }

void ShowHelp(Toolkit& toolkit, const MessageTable& messages, int localeId) {
  const std::string name = FindHelpFile(localeId);
  if (!name.empty() && toolkit.DesktopCanOpen(name)) {
    toolkit.OpenWithDesktop(name);
    return;
  }
  // No CHM viewer (or no CHM file): the same pages inside the program.
  const std::string pages = FindHelpPages(localeId);
  if (!pages.empty() && toolkit.ShowHelpPages(pages, messages)) return;
  if (!name.empty()) {
    toolkit.OpenWithDesktop(name);
    return;
  }
  const BoxAnswer answer = toolkit.ShowMessageBox(messages.Text(kHelpNotFound), messages.Text(kChooseFile),
                                                  BoxIcon::Question, BoxButtons::YesNo);
  if (answer != BoxAnswer::Yes) return;
  if (auto chosen = toolkit.PickFile("CHM Files", "*.CHM")) toolkit.OpenWithDesktop(*chosen);
}

}  // namespace zorvan::ui
