#pragma once
// The help as HTML pages with their table of contents (toc.hhc, the same
// sources the CHM files are compiled from), for desktops without a CHM viewer.
#include <string>
#include <vector>

namespace zorvan::ui {

struct HelpTopic {
  std::string title;
  std::string page;  // a file name inside the pages' folder
};

// The folder (with a trailing slash) of the help pages of `localeId` (German
// for 1031 and the other German locale numbers, English otherwise): help/
// in the working directory, as the help file is looked for there first, then
// beside the program in a build folder, or under share/zorvan/help/ once
// installed; empty when none holds them.
std::string FindHelpPages(int localeId);

// The topics of a table of contents in the sitemap form of toc.hhc, in
// order; empty when the file cannot be read.
std::vector<HelpTopic> ReadTableOfContents(const std::string& tocPath);

}  // namespace zorvan::ui
