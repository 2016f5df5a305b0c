/*
 * Stateless text helpers for the audit: values are trimmed, a log is cut into complaints, and
 * words are looked up whole, so that one id is not found inside a longer one.
 */
#include "audit/AuditText.h"

#include <cctype>
#include <sstream>

namespace zorvan::audit {

std::string Trimmed(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool HoldsWord(const std::string& text, const std::string& word) {
  if (word.empty()) return false;
  const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
  // The search goes on after a rejected hit: for "A-1" in "A-10, A-1" the hit at 0 is followed by
  // '0', the one at 6 counts.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool startFree = at == 0 || !inWord(text[at - 1]);
    const std::size_t after = at + word.size();
    const bool endFree = after >= text.size() || !inWord(text[after]);
    if (startFree && endFree) return true;
  }
  return false;
}

std::vector<std::string> Complaints(const std::string& log) {
  std::vector<std::string> complaints;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    // A "Record:" line with no complaint before it becomes an entry itself.
    if (line.find("] : Record: ") != std::string::npos && !complaints.empty()) complaints.back() += "\n" + line;
    else complaints.push_back(line);
  }
  return complaints;
}

}  // namespace zorvan::audit
