#pragma once
// The command line of a run: option words, their values and the check of the
// upload file.
#include <string>
#include <string_view>
#include <vector>

#include "base/LeadingNumber.h"
#include "ui/FileExists.h"
#include "ui/RunParameters.h"

namespace zorvan {

// Fills `parameters` from the program arguments (without the program name).
// No arguments: nothing changes. Otherwise runMode becomes 0 and the options
// are read until the first word that is none of them; an option that takes a
// value consumes the next argument, and as the last argument has no effect.
// `stoppedAt`, when given, receives the word that ended the reading (empty
// when every word was read), so that a mistyped option can be named.
void ParseCommandLine(const std::vector<std::string>& arguments, RunParameters& parameters,
                      std::string* stoppedAt = nullptr);

// What the first word asks for besides a run: the usage text or the version.
enum class InfoRequest { None, Help, Version };
InfoRequest RecogniseInfoRequest(const std::vector<std::string>& arguments);

// True when the upload file names an existing, readable regular file.
bool CheckUploadFile(const RunParameters& parameters);

// What the log file of the parameters would overwrite or append to.
enum class LogFileClash { None, CatalogFile, SchemaFile };

// Whether the log file is the upload file or the schema file: the same file,
// also by another path, a symbolic link or a hard link (the same device and
// inode). A log file that does not exist yet clashes with nothing.
LogFileClash CheckLogFile(const RunParameters& parameters);

}  // namespace zorvan
