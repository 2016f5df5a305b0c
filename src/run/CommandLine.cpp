#include "run/CommandLine.h"

#include <cctype>
#include <climits>
#include <cstdint>

namespace zorvan {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

enum class Option { None, File, Log, LogAppend, Schema, LogOption, Validate };

// The option words in the order they are compared.
Option Recognise(std::string_view word) {
  struct Entry {
    std::string_view word;
    Option option;
  };
  static constexpr Entry kOptions[] = {
      {"/f", Option::File},        {"/l", Option::Log},        {"/l+", Option::LogAppend},
      {"/x", Option::Schema},      {"/lo", Option::LogOption}, {"/v", Option::Validate},
  };
  for (const auto& entry : kOptions)
    if (EqualsIgnoringCase(word, entry.word)) return entry.option;
  return Option::None;
}

}  // namespace

int LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<std::int64_t>(INT_MAX) + 1) value = static_cast<std::int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

void ParseCommandLine(const std::vector<std::string>& arguments, RunParameters& parameters) {
  if (arguments.empty()) return;
  parameters.runMode = kUploadMode;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Option option = Recognise(arguments[i]);
    if (option == Option::None) return;
    if (option == Option::Validate) {
      parameters.validateRequested = true;
      parameters.runMode = kValidateMode;
      continue;
    }
    if (i + 1 >= arguments.size()) return;  // a value option as the last word has no effect
    const std::string& value = arguments[++i];
    switch (option) {
      case Option::File: parameters.uploadFile = value; break;
      case Option::Log: parameters.logFile = value; break;
      case Option::LogAppend:
        parameters.logFile = value;
        parameters.appendToLog = 1;
        break;
      case Option::Schema: parameters.schemaFile = value; break;
      case Option::LogOption: parameters.logOption = LeadingNumber(value); break;
      case Option::None:
      case Option::Validate: break;
    }
  }
}

bool CheckUploadFile(const RunParameters& parameters) { return FileExists(parameters.uploadFile); }

}  // namespace zorvan
