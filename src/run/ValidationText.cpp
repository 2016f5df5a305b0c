#include "run/ValidationText.h"

#include <vector>

#include "base/Unicode.h"

namespace zorvan {
namespace {

constexpr int kEnumerationCutMessage = 610;   // value, count, first values (more follow)
constexpr int kEnumerationShortMessage = 611;  // value, count, every value

constexpr std::string_view kEnumerationStart = "[facet 'enumeration'] The value '";
constexpr std::string_view kEnumerationSet = "' is not an element of the set {";

// How many of the allowed values are named, and how long a value may be.
constexpr std::size_t kValuesShown = 5;
constexpr std::size_t kValueLimit = 64;
constexpr std::size_t kListLimit = 120;
constexpr std::string_view kCut = "...";

// `text` cut to `limit` bytes with "..." in place of the rest.
std::string Cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::string cut(text.substr(0, PrefixWithinBytes(text, limit - kCut.size())));
  cut += kCut;
  return cut;
}

// The values of libxml2's set: "'a', 'b', 'c'" (the braces taken off).
std::vector<std::string_view> SetValues(std::string_view set) {
  std::vector<std::string_view> values;
  constexpr std::string_view kSeparator = "', '";
  if (set.size() < 2 || set.front() != '\'' || set.back() != '\'') return values;
  set = set.substr(1, set.size() - 2);
  for (;;) {
    const std::size_t at = set.find(kSeparator);
    values.push_back(set.substr(0, at));
    if (at == std::string_view::npos) break;
    set.remove_prefix(at + kSeparator.size());
  }
  return values;
}

// The enumeration error without its set; empty when `text` is no such error.
std::string ShortEnumeration(std::string_view text, const MessageTable& messages) {
  const std::size_t start = text.find(kEnumerationStart);
  if (start == std::string_view::npos) return {};
  const std::size_t valueStart = start + kEnumerationStart.size();
  const std::size_t setMarker = text.find(kEnumerationSet, valueStart);
  const std::size_t setEnd = text.rfind('}');
  if (setMarker == std::string_view::npos || setEnd == std::string_view::npos || setEnd < setMarker) return {};
  const std::size_t setStart = setMarker + kEnumerationSet.size();
  const std::vector<std::string_view> values = SetValues(text.substr(setStart, setEnd - setStart));
  if (values.empty()) return {};

  std::string shown;
  std::size_t named = 0;
  for (const std::string_view value : values) {
    if (named == kValuesShown || shown.size() > kListLimit) break;
    if (named > 0) shown += ", ";
    shown += "'" + Cut(value, kValueLimit) + "'";
    ++named;
  }
  const std::string value = Cut(text.substr(valueStart, setMarker - valueStart), kValueLimit);
  const int id = named < values.size() ? kEnumerationCutMessage : kEnumerationShortMessage;
  std::string shortened(text.substr(0, start));
  shortened += FormatText(messages.Text(id), value, static_cast<int>(values.size()), shown);
  return shortened;
}

}  // namespace

std::string ShortValidationText(std::string_view text, const MessageTable& messages) {
  if (text.size() <= kValidationTextLimit) return std::string(text);
  std::string shortened = ShortEnumeration(text, messages);
  if (shortened.empty()) shortened = std::string(text);
  return Cut(shortened, kValidationTextLimit);
}

}  // namespace zorvan
