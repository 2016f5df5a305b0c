#pragma once
// The Help command of the main dialog.
#include <string>

#include "ui/Toolkit.h"

namespace zorvan::ui {

// "zorvan_" + locale number + ".chm", looked for in the working directory.
std::string HelpFileName(int localeId);

// Where the help file of `localeId` is: its name in the working directory
// when it is there, else the file of that name beside the program (where the
// build and the installation put it); empty when neither exists.
std::string FindHelpFile(int localeId);

// Opens the help file of the user's locale with the desktop; where the desktop
// has no viewer for it (or the file is missing), shows the help pages inside
// the program; without either asks whether to choose a file (messages 222 /
// 223) and opens the chosen file.
void ShowHelp(Toolkit& toolkit, const MessageTable& messages, int localeId);

}  // namespace zorvan::ui
