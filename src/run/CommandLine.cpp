/*
 * Turns the program's arguments into run parameters and checks the files they name. An information
 * request is recognised from the first word alone, apart from the option loop, which fills the
 * parameters from left to right and stops at the first unknown word. The file checks read the
 * filled parameters, so they belong after the parsing.
 */
#include "run/CommandLine.h"

#include <sys/stat.h>

#include "base/EqualsIgnoringCase.h"

namespace zorvan {
namespace {

enum class Option { None, File, Log, LogAppend, Schema, LogOption, Validate, DryRun, Report };

// The option words in the order they are compared.
Option Recognise(std::string_view word) {
  struct Entry {
    std::string_view word;
    Option option;
  };
  static constexpr Entry kOptions[] = {
      {"/f", Option::File},        {"/l", Option::Log},        {"/l+", Option::LogAppend},
      {"/x", Option::Schema},      {"/lo", Option::LogOption}, {"/v", Option::Validate},
      {"/n", Option::DryRun},      {"/r", Option::Report},
  };
  // Whole words are compared, so /l, /l+ and /lo stay distinct and /lo2 matches none of them.
  for (const auto& entry : kOptions)
    if (EqualsIgnoringCase(word, entry.word)) return entry.option;
  return Option::None;
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>& arguments, RunParameters& parameters,
                      std::string* stoppedAt) {
  if (stoppedAt != nullptr) stoppedAt->clear();
  if (arguments.empty()) return;
  parameters.runMode = kUploadMode;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Option option = Recognise(arguments[i]);
    if (option == Option::None) {
      // Options read before this word keep their effect.
      if (stoppedAt != nullptr) *stoppedAt = arguments[i];
      return;
    }
    if (option == Option::Validate) {
      parameters.validateRequested = true;
      parameters.runMode = kValidateMode;
      continue;
    }
    if (option == Option::DryRun) {
      parameters.dryRun = true;
      continue;
    }
    if (i + 1 >= arguments.size()) return;  // a value option as the last word has no effect
    // The value is taken unseen, even if it looks like an option: "/f /v" names an upload file
    // "/v" and requests no validation.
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
      case Option::Report: parameters.reportFile = value; break;
      // These three have already left the loop body above.
      case Option::None:
      case Option::Validate:
      case Option::DryRun: break;
    }
  }
}

InfoRequest RecogniseInfoRequest(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return InfoRequest::None;
  const std::string& first = arguments.front();
  // Unlike the options, these words are case-sensitive: -V asks for the version, -v does not.
  if (first == "-h" || first == "--help") return InfoRequest::Help;
  if (first == "-V" || first == "--version") return InfoRequest::Version;
  return InfoRequest::None;
}

bool CheckUploadFile(const RunParameters& parameters) { return FileExists(parameters.uploadFile); }

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat first {};
  struct stat second {};
  // stat follows symbolic links, so a link compares as its target. A path that cannot be examined
  // counts as different, which lets a new log file pass.
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

LogFileClash CheckLogFile(const RunParameters& parameters) {
  if (SameFile(parameters.logFile, parameters.uploadFile)) return LogFileClash::CatalogFile;
  if (SameFile(parameters.logFile, parameters.schemaFile)) return LogFileClash::SchemaFile;
  return LogFileClash::None;
}

}  // namespace zorvan
