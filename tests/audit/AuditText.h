#pragma once
// Reading a document's texts and a run's log, shared by the audit's readers
// of values and of attributes and by its check of what the log names.
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::audit {

// The text without the XML blanks around it.
std::string Trimmed(std::string_view text);
// Whether `text` holds `word` with no letter, digit, '-' or '_' right before
// or after it (an empty word is never held).
bool HoldsWord(const std::string& text, const std::string& word);
// The log's complaints, each joined with the "Record:" lines that follow it.
std::vector<std::string> Complaints(const std::string& log);

}  // namespace zorvan::audit
