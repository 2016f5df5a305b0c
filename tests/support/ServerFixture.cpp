#include "support/ServerFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "server/ConfigStore.h"
#include "server/Currencies.h"
#include "server/Dump.h"
#include "server/Partners.h"
#include "server/Schema.h"

extern char** environ;

namespace zorvan::testsupport {
namespace {

std::string MakeScratchFolder() {
  std::string base = ::testing::TempDir();
  if (base.empty()) base = "/tmp/";
  if (base.back() != '/') base += '/';
  std::string pattern = base + "zorvan-server-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder under " + base + ": " + std::strerror(errno));
  }
  return pattern;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// ISO 8859-1 bytes as UTF-8, CRLF as LF.
std::string LogText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The log named by "/l" or "/l+" (any case), or the fallback.
std::string LogPathOf(const std::vector<std::string>& args, const std::string& fallback) {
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
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return env;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  // The environment: this process's, changed by `env` in order.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& change : env) {
    const auto equals = change.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = change.substr(0, equals);
    if (equals + 1 == change.size()) {
      variables.erase(name);
    } else {
      variables[name] = change.substr(equals + 1);
    }
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : variables) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText = {program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argText) argv.push_back(text.data());
  argv.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (child == 0) {
    const int nullInput = ::open("/dev/null", O_RDONLY);
    if (nullInput >= 0) ::dup2(nullInput, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    const std::string failure = "cannot start " + program + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, failure.data(), failure.size());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

TestServer::TestServer(TestBackend backend) : backend_(backend), folder_(MakeScratchFolder()) {
  configPath_ = folder_ + "/Dravik.ini";
  catalog_ = std::make_unique<ScratchDatabase>(backend);
  common_ = std::make_unique<ScratchDatabase>(backend);
  {
    auto catalog = catalog_->Connect();
    server::CreateSchema(*catalog, server::DatabasePart::Catalog);
    auto common = common_->Connect();
    server::CreateSchema(*common, server::DatabasePart::Common);
    server::SeedCurrencies(*common);
  }
  std::string error;
  if (!server::WriteIniStore(configPath_, catalog_->connectionString(), common_->connectionString(), error)) {
    throw std::runtime_error("cannot write " + configPath_ + ": " + error);
  }
}

TestServer::~TestServer() {
  catalog_.reset();
  common_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TestServer::WriteFile(const std::string& name, std::string_view contents) const {
  const std::string path = folder_ + "/" + name;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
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
  return server::AddPartner(*common, name, duns, buyerId);
}

RunResult TestServer::RunZorvan(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) const {
  const std::string logPath = LogPathOf(args, LogPath());
  RunResult result = RunProgram(std::string(ZORVAN_BINARY_DIR) + "/zorvan", args, RunEnvironment(configPath_, extraEnv));
  result.log = LogText(ReadWholeFile(logPath));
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

std::string MinifyXml(std::string_view document) {
  std::string out;
  out.reserve(document.size());
  std::size_t i = 0;
  auto copyThrough = [&](std::string_view terminator) {
    const auto end = document.find(terminator, i);
    const std::size_t stop = end == std::string_view::npos ? document.size() : end + terminator.size();
    out.append(document.substr(i, stop - i));
    i = stop;
  };
  while (i < document.size()) {
    if (document[i] != '<') {
      const auto next = document.find('<', i);
      const std::size_t stop = next == std::string_view::npos ? document.size() : next;
      const std::string_view text = document.substr(i, stop - i);
      if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) out.append(text);
      i = stop;
      continue;
    }
    const std::string_view rest = document.substr(i);
    if (rest.starts_with("<!--")) {
      copyThrough("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      copyThrough("]]>");
    } else if (rest.starts_with("<?")) {
      copyThrough("?>");
    } else if (rest.starts_with("<!")) {
      // A declaration such as DOCTYPE, with an internal subset in brackets.
      int depth = 0;
      char quote = 0;
      std::size_t j = i;
      for (; j < document.size(); ++j) {
        const char c = document[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      const std::size_t stop = j < document.size() ? j + 1 : document.size();
      out.append(document.substr(i, stop - i));
      i = stop;
    } else {
      // A tag: up to the '>' outside attribute values.
      char quote = 0;
      std::size_t j = i + 1;
      for (; j < document.size(); ++j) {
        const char c = document[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      const std::size_t stop = j < document.size() ? j + 1 : document.size();
      out.append(document.substr(i, stop - i));
      i = stop;
    }
  }
  return out;
}

}  // namespace zorvan::testsupport
