/*
 * Finds the folder of HTML help pages for a locale and reads a table of contents into pairs of
 * title and page. A folder counts as found when its toc.hhc passes FileExists, and its name keeps
 * the trailing slash so that a file name can be appended directly.
 */
#include "ui/HelpPages.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <regex>
#include <sstream>

#include "ui/FileExists.h"

namespace zorvan::ui {
namespace {

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

// German locale numbers share the primary language 0x07 in their low bits.
const char* LanguageFolder(int localeId) { return (localeId & 0x3ff) == 0x07 ? "de" : "en"; }

}  // namespace

std::string FindHelpPages(int localeId) {
  // 1031 is 0x407, whose low ten bits are 0x07, so it gives "de"; 1033 is 0x409 and gives "en".
  const std::string language = LanguageFolder(localeId);
  const std::string local = "help/" + language + "/";
  if (FileExists(local + "toc.hhc")) return local;
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  for (const std::string& candidate : {folder + local, folder + "../share/zorvan/" + local})
    if (FileExists(candidate + "toc.hhc")) return candidate;
  return {};
}

std::vector<HelpTopic> ReadTableOfContents(const std::string& tocPath) {
  std::ifstream in(tocPath);
  std::stringstream text;
  text << in.rdbuf();
  const std::string toc = text.str();
  // Each topic is an <object type="text/sitemap"> with a Name and a Local parameter.
  static const std::regex kObject(R"(<object[^>]*text/sitemap[^>]*>([\s\S]*?)</object>)", std::regex::icase);
  static const std::regex kName(R"re(<param\s+name="Name"\s+value="([^"]*)")re", std::regex::icase);
  static const std::regex kLocal(R"re(<param\s+name="Local"\s+value="([^"]*)")re", std::regex::icase);
  std::vector<HelpTopic> topics;
  for (auto it = std::sregex_iterator(toc.begin(), toc.end(), kObject); it != std::sregex_iterator(); ++it) {
    // The match results below hold iterators into this string, so it must be a named copy.
    const std::string body = (*it)[1].str();
    std::smatch name, local;
    // An object that lacks either parameter is left out.
    if (std::regex_search(body, name, kName) && std::regex_search(body, local, kLocal))
      topics.push_back({name[1].str(), local[1].str()});
  }
  return topics;
}

}  // namespace zorvan::ui
