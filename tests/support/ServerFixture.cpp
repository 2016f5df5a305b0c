/*
 * Sets up a server installation for a test and runs the programs against it. TestServer creates a
 * catalog and a common database, fills in their schemas and writes an INI store naming both;
 * RunZorvan and RunAdmin hand that store to the child through DRAVIK_CONFIG. RunProgram merges the
 * environment changes and starts the child, and RunZorvan adds the log the run wrote. The text
 * functions at the end remove layout, dates and times, so that results of different runs can be
 * compared.
 */
#include "support/ServerFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "server/ConfigStore.h"
#include "server/Currencies.h"
#include "server/Dump.h"
#include "server/Partners.h"
#include "server/Schema.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

namespace zorvan::testsupport {
namespace {

// Changes ASCII letters and leaves other bytes alone, whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}


// The log named by "/l" or "/l+" (any case), or the fallback.
std::string LogPathOf(const std::vector<std::string>& args, const std::string& fallback) {
  // The bound leaves room for the value: a trailing /l with no path after it is ignored. The first
  // match wins.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string option = Lower(args[i]);
    if (option == "/l" || option == "/l+") return args[i + 1];
  }
  return fallback;
}

std::vector<std::string> RunEnvironment(const std::string& configPath, const std::vector<std::string>& extraEnv) {
  // The runs are unattended and in English unless the test says otherwise: no
  // display (so the console toolkit answers every box), no locale from the caller.
  std::vector<std::string> env = {"DRAVIK_CONFIG=" + configPath, "LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=",
                                  "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  // The changes are applied in order, so the test's entries come last and override the defaults
  // above. An entry such as LC_ALL= removes the variable.
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return env;
}

}  // namespace

// ISO 8859-1 bytes as UTF-8, CRLF as LF.
std::string LogText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative and would pass the ASCII test below.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // A CR is dropped when an LF follows; a lone CR stays.
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else {
      // Two bytes cover the range up to 0xFF: 0xE4 becomes 0xC3 0xA4.
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  // The environment: this process's, changed by `env` in order.
  std::map<std::string, std::string> variables = CurrentEnvironment();
  ChangeEnvironment(variables, env);
  ChildOutcome child = RunChild(program, args, variables);
  // `log` is not filled here, because this function does not know where a program writes its log.
  RunResult result;
  result.exitCode = child.exitCode;
  result.out = std::move(child.out);
  result.err = std::move(child.err);
  result.processId = child.processId;
  return result;
}

TestServer::TestServer(TestBackend backend) : backend_(backend) {
  configPath_ = folder_.File("Dravik.ini");
  catalog_ = std::make_unique<ScratchDatabase>(backend);
  common_ = std::make_unique<ScratchDatabase>(backend);
  {
    // The scope closes both setup connections before the store is written and any program is
    // started.
    auto catalog = catalog_->Connect();
    server::CreateSchema(*catalog, server::DatabasePart::Catalog);
    auto common = common_->Connect();
    server::CreateSchema(*common, server::DatabasePart::Common);
    // Currencies are seeded in the common database, not in the catalog.
    server::SeedCurrencies(*common);
  }
  std::string error;
  if (!server::WriteIniStore(configPath_, catalog_->connectionString(), common_->connectionString(), error)) {
    throw std::runtime_error("cannot write " + configPath_ + ": " + error);
  }
}

TestServer::~TestServer() {
  // Drops the databases here, before the members are destroyed and the folder with them.
  catalog_.reset();
  common_.reset();
}

std::string TestServer::WriteFile(const std::string& name, std::string_view contents) const {
  const std::string path = folder_.File(name);
  // `name` may contain subfolders, as in in/a.xml; they are created on the way, and existing ones
  // are no error.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // A failed open is caught here too, since writing to an unopened stream puts it in a failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

const std::string& TestServer::CatalogConnectionString() const { return catalog_->connectionString(); }
const std::string& TestServer::CommonConnectionString() const { return common_->connectionString(); }
std::unique_ptr<db::Connection> TestServer::OpenCatalog() const { return catalog_->Connect(); }
std::unique_ptr<db::Connection> TestServer::OpenCommon() const { return common_->Connect(); }

std::int64_t TestServer::AddPartner(const std::string& name, const std::string& duns,
                                    std::optional<std::int64_t> buyerId) {
  auto common = OpenCommon();
  // The qualifier is needed: plain AddPartner would name this member function.
  return server::AddPartner(*common, name, duns, buyerId);
}

RunResult TestServer::RunZorvan(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) const {
  // An /l option in the arguments moves the log, so the path is worked out from the same arguments
  // the program gets.
  const std::string logPath = LogPathOf(args, LogPath());
  RunResult result = RunProgram(std::string(ZORVAN_BINARY_DIR) + "/zorvan", args, RunEnvironment(configPath_, extraEnv));
  // A run that wrote no log leaves this empty, because ReadFile returns nothing for a file it
  // cannot read.
  result.log = LogText(ReadFile(logPath));
  return result;
}

RunResult TestServer::RunAdmin(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) const {
  return RunProgram(std::string(ZORVAN_BINARY_DIR) + "/zorvan-admin", args, RunEnvironment(configPath_, extraEnv));
}

std::string TestServer::Dump(bool byKey) const {
  auto catalog = OpenCatalog();
  auto common = OpenCommon();
  return server::DumpDatabases(*catalog, *common, byKey);
}

// Drops text that is nothing but white space between two pieces of markup and copies the rest
// unchanged. Each pass of the loop takes one run of text or one piece of markup and moves `i` past
// it.
std::string MinifyXml(std::string_view document) {
  std::string out;
  out.reserve(document.size());
  std::size_t i = 0;
  auto copyThrough = [&](std::string_view terminator) {
    const auto end = document.find(terminator, i);
    // Without a terminator the remainder of the document is copied, so malformed input loses
    // nothing and the loop still ends.
    const std::size_t stop = end == std::string_view::npos ? document.size() : end + terminator.size();
    out.append(document.substr(i, stop - i));
    i = stop;
  };
  while (i < document.size()) {
    if (document[i] != '<') {
      const auto next = document.find('<', i);
      const std::size_t stop = next == std::string_view::npos ? document.size() : next;
      const std::string_view text = document.substr(i, stop - i);
      // Text with any other character is kept whole, blanks included: "<a> x </a>" stays as it is,
      // while "<a> <b/>" becomes "<a><b/>".
      if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) out.append(text);
      i = stop;
      continue;
    }
    const std::string_view rest = document.substr(i);
    // Comments and CDATA may contain '>' and quotes, so they are matched by their own terminators
    // before the general "<!" case can see them.
    if (rest.starts_with("<!--")) {
      copyThrough("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      copyThrough("]]>");
    } else if (rest.starts_with("<?")) {
      copyThrough("?>");
    } else {
      // A declaration such as DOCTYPE (with an internal subset in brackets)
      // or a tag: up to the '>' outside quoted values and brackets.
      const bool declaration = rest.starts_with("<!");
      int depth = 0;
      // Holds the quote character that is open, or 0. Only the same character closes it, so an
      // apostrophe inside double quotes has no effect, and the '>' in a="x>y" does not end the
      // tag.
      char quote = 0;
      std::size_t j = i + 1;
      for (; j < document.size(); ++j) {
        const char c = document[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (declaration && c == '[') {
          // In <!DOCTYPE a [<!ELEMENT a ANY>]> the first '>' is at depth 1 and is passed over; the
          // last one, back at depth 0, ends the declaration.
          ++depth;
        } else if (declaration && c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      // `j` stands on the closing '>', which is included; when none was found the piece runs to
      // the end of the document.
      const std::size_t stop = j < document.size() ? j + 1 : document.size();
      out.append(document.substr(i, stop - i));
      i = stop;
    }
  }
  return out;
}

std::string WithoutSeedsAndDate(const std::string& dump, const std::string& today) {
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    if (line.rfind("CURRENCY|", 0) == 0) continue;
    // The search resumes where the replacement was made, so several dates in one line are handled.
    for (std::size_t at = line.find(today); at != std::string::npos; at = line.find(today, at))
      line.replace(at, today.size(), "TODAY");
    // getline removes the line end, so it is put back; the last line gets one even if the dump had
    // none.
    out += line + "\n";
  }
  return out;
}

std::string WithoutClock(const std::string& text) {
  // With multiline, ^ matches at the start of each line and not just of the whole text. The
  // pattern includes the blank after the time.
  static const std::regex stamp(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )", std::regex::multiline);
  static const std::regex elapsed(R"(([Ee]lapsed time :? ?)[0-9.,]+)");
  static const std::regex german(R"((Dauer :? ?)[0-9.,]+)");
  std::string result = std::regex_replace(text, stamp, "");
  // The label is kept and the number becomes #, so "elapsed time : 1.25" turns into "elapsed time
  // : #".
  result = std::regex_replace(result, elapsed, "$1#");
  // The number pattern takes commas as well as points, so "Dauer : 0,52" becomes "Dauer : #".
  return std::regex_replace(result, german, "$1#");
}

}  // namespace zorvan::testsupport
