/*
 * Builds the catalog documents that the reliability tests load, runs a program in the background,
 * and compares the text it leaves behind. A BackgroundRun forks in its constructor, sends the
 * child's output to files in a scratch folder, and from then on keeps the child's state in ended_,
 * status_ and peakKiB_, which Reap fills once. Running, WaitForLog and Wait all learn of the end
 * through those fields, so they can follow each other in any order. With a log pipe, whatever any
 * of them reads collects in piped_, because a pipe gives its bytes only once. The text helpers
 * work on whole strings in memory.
 */
#include "ReliabilityWorld.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

// POSIX leaves this declaration to the program. The BackgroundRun constructor copies the test's
// own environment from it.
extern char** environ;

namespace zorvan::reliability {

void AddSupplier(testsupport::TestServer& server) { server.AddPartner(kSupplierName, kSupplierDuns); }

namespace {

// Longer than every column the padded texts go to (GROUP_NAME 50, DESCRIPTION_SHORT 80).
const std::string kPadding(100, 'x');

void AppendHeader(std::string& xml, const CatalogShape& shape) {
  xml +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
      "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>" +
      shape.catalogId + "</CATALOG_ID><CATALOG_VERSION>" + shape.version +
      "</CATALOG_VERSION><CATALOG_NAME>Generated catalog " + shape.catalogId +
      "</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>\n"
      "<SUPPLIER><SUPPLIER_ID type=\"duns\">" +
      kSupplierDuns + "</SUPPLIER_ID><SUPPLIER_NAME>" + kSupplierName + "</SUPPLIER_NAME></SUPPLIER></HEADER>\n";
}

}  // namespace

std::string GenerateCatalog(const CatalogShape& shape) {
  std::string xml;
  // A rough size per article, so that a large document is not copied again and again as it grows:
  // 1000 articles reserve 904096 bytes. A wrong guess costs time only.
  xml.reserve(static_cast<std::size_t>(shape.articles) * 900 + 4096);
  AppendHeader(xml, shape);
  xml += "<T_NEW_CATALOG>\n";
  if (shape.features > 0) {
    xml += "<FEATURE_SYSTEM><FEATURE_SYSTEM_NAME>Features</FEATURE_SYSTEM_NAME><FEATURE_GROUP>"
           "<FEATURE_GROUP_ID>FG</FEATURE_GROUP_ID><FEATURE_GROUP_NAME>Data</FEATURE_GROUP_NAME>\n";
    for (int f = 1; f <= shape.features; ++f)
      xml += "<FEATURE_TEMPLATE><FT_NAME>F" + std::to_string(f) + "</FT_NAME><FT_ORDER>" + std::to_string(f) +
             "</FT_ORDER></FEATURE_TEMPLATE>\n";
    xml += "</FEATURE_GROUP></FEATURE_SYSTEM>\n";
  }
  xml += "<CATALOG_GROUP_SYSTEM><GROUP_SYSTEM_ID>GS</GROUP_SYSTEM_ID>\n";
  xml +=
      "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>ROOT</GROUP_ID><GROUP_NAME>Root</GROUP_NAME>"
      "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>\n";
  // Without chattyLog the padding is empty, and the names keep only their short text.
  const std::string padding = shape.chattyLog ? kPadding : "";
  for (int g = 1; g <= shape.groups; ++g) {
    const std::string id = "G" + std::to_string(g);
    xml += "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>" + id + "</GROUP_ID><GROUP_NAME>Group " + id + " " + padding +
           "</GROUP_NAME><PARENT_ID>ROOT</PARENT_ID><GROUP_ORDER>" + std::to_string(g) +
           "</GROUP_ORDER></CATALOG_STRUCTURE>\n";
  }
  xml += "</CATALOG_GROUP_SYSTEM>\n";
  for (int a = 1; a <= shape.articles; ++a) {
    const std::string aid = "ART-" + std::to_string(a);
    xml += "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid +
           "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " + aid + " " + padding +
           "</DESCRIPTION_SHORT><MANUFACTURER_AID>M-" + std::to_string(a) +
           "</MANUFACTURER_AID><MANUFACTURER_NAME>Maker " + std::to_string(a % 7) +
           "</MANUFACTURER_NAME><DELIVERY_TIME>3</DELIVERY_TIME></ARTICLE_DETAILS>"
           "<ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>Data</REFERENCE_FEATURE_GROUP_NAME>"
           "<FEATURE><FNAME>Colour</FNAME><FVALUE>c" +
           std::to_string(a % 5) +
           "</FVALUE></FEATURE></ARTICLE_FEATURES>"
           "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT><PRICE_QUANTITY>1</PRICE_QUANTITY>"
           "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>" +
           std::to_string(a) + ".50</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY><TAX>0.19</TAX>"
           "</ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></ARTICLE>\n";
  }
  for (int a = 1; a <= shape.articles; ++a) {
    const bool missing = shape.chattyLog && a % 10 == 0;
    // The placements go round the leaf groups. With 100 groups, article 99 goes to G100 and
    // article 100 would go to G1, but with chattyLog it is a tenth one and names NO-GROUP-100. The
    // remainder needs at least one group as soon as an article is placed in a real one.
    const std::string group = missing ? "NO-GROUP-" + std::to_string(a) : "G" + std::to_string(1 + a % shape.groups);
    xml += "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>ART-" + std::to_string(a) + "</ART_ID><CATALOG_GROUP_ID>" + group +
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  }
  // ART-1 is placed a second time, in a group that is not defined, so that this error comes after
  // those of all other placements. A document without articles has no ART-1 and gets no such line.
  if (shape.chattyLog && shape.articles > 0)
    xml +=
        "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>ART-1</ART_ID><CATALOG_GROUP_ID>END-OF-MAP</CATALOG_GROUP_ID>"
        "</ARTICLE_TO_CATALOGGROUP_MAP>\n";
  xml += "</T_NEW_CATALOG>\n</BMECAT>\n";
  return xml;
}

std::vector<std::string> ZorvanEnvironment(const std::string& configPath, const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"DRAVIK_CONFIG=" + configPath, "LANG=C.UTF-8", "LC_ALL=", "LC_MESSAGES=",
                                  "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  // BackgroundRun applies the entries in order, so one in extra replaces an earlier one of the
  // same name.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string ZorvanBinary() { return std::string(ZORVAN_BINARY_DIR) + "/zorvan"; }

BackgroundRun::BackgroundRun(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, std::string logPath, Options options)
    : logPath_(std::move(logPath)) {
  std::string pattern = ::testing::TempDir() + "zorvan-bg-XXXXXX";
  // mkdtemp writes the name it chose over the X's of the pattern, which is why the pattern is a
  // changeable string and is read only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  folder_ = pattern;

  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // The changes are laid over the inherited variables. "LANG=C.UTF-8" sets LANG, while "LC_ALL="
  // removes LC_ALL altogether, so this way a variable cannot be passed on as present but empty. An
  // entry without an equals sign is passed over.
  for (const auto& change : env) {
    const auto equals = change.find('=');
    if (equals == std::string::npos) continue;
    if (equals + 1 == change.size())
      variables.erase(change.substr(0, equals));
    else
      variables[change.substr(0, equals)] = change.substr(equals + 1);
  }
  // The vectors, and the two paths below, are made before the fork: if the test process has other
  // threads, the child may only make async-signal-safe calls until execve, and allocating memory
  // is not one of them.
  testsupport::ExecVectors vectors(program, args, variables);

  if (options.logThroughPipe) OpenPipe();
  const std::string outPath = folder_ + "/stdout";
  const std::string errPath = folder_ + "/stderr";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  // The child never returns from this block. It leaves by _exit, since exit would flush the test's
  // copied stream buffers and run its exit handlers a second time. 127 is the shell's code for a
  // command that could not be found, and here it means that execve failed.
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    if (out >= 0) ::dup2(out, STDOUT_FILENO);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    if (options.withoutFileOverride) {
      // Out of the bounding set, they are not given back at execve.
      ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
      ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    ::execve(program.c_str(), vectors.argv(), vectors.envp());
    ::_exit(127);
  }
}

BackgroundRun::~BackgroundRun() {
  // Once the child is reaped, the kernel may give its number to another process, so a kill is sent
  // only while ended_ is false. The wait after it keeps a zombie from staying behind, and is
  // repeated when a signal interrupts it.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pipe_ >= 0) ::close(pipe_);
  // With an error code remove_all reports a failed removal there instead of throwing, as a
  // destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

namespace {
// How much of the log's pipe WaitForLog reads before it looks at the log.
constexpr std::size_t kPipeLook = 2048;
}  // namespace

void BackgroundRun::OpenPipe() {
  std::error_code ignored;
  // mkfifo fails when the path exists, so a log left by an earlier run goes first.
  std::filesystem::remove(logPath_, ignored);
  if (::mkfifo(logPath_.c_str(), 0600) != 0)
    throw std::runtime_error("cannot make the named pipe " + logPath_ + ": " + std::strerror(errno));
  // Opened for reading before the run starts, so that the run's opening for
  // writing does not wait, and without waiting for data itself.
  pipe_ = ::open(logPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (pipe_ < 0) throw std::runtime_error("cannot open the named pipe " + logPath_ + ": " + std::strerror(errno));
  // The smallest buffer the kernel gives: one page.
  ::fcntl(pipe_, F_SETPIPE_SZ, 4096);
}

// With 3000 bytes waiting and a most of 2048, one read takes 2048 and the loop ends, leaving 952
// for the next call. The pipe is non-blocking, so an empty one ends the loop instead of holding
// the test.
void BackgroundRun::DrainPipe(std::size_t most) {
  if (pipe_ < 0) return;
  char buffer[65536];
  std::size_t taken = 0;
  while (taken < most) {
    const ssize_t got = ::read(pipe_, buffer, std::min(sizeof buffer, most - taken));
    if (got > 0) {
      piped_.append(buffer, static_cast<std::size_t>(got));
      taken += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;  // empty for now (EAGAIN), or no writer (0)
  }
}

// From here on pid_ must be neither signalled nor waited for.
void BackgroundRun::Reap(int status, long peakKiB) {
  ended_ = true;
  status_ = status;
  peakKiB_ = peakKiB;
}

bool BackgroundRun::Running() {
  if (ended_) return false;
  int status = 0;
  rusage usage{};
  // wait4 rather than waitpid, since it also gives the resource usage of this one child. Linux
  // counts ru_maxrss in KiB.
  const pid_t got = ::wait4(pid_, &status, WNOHANG, &usage);
  if (got == pid_) {
    Reap(status, usage.ru_maxrss);
    return false;
  }
  return true;
}

void BackgroundRun::Signal(int signal) {
  // A child that has died but is not yet reaped still holds its number, so the signal cannot reach
  // a stranger.
  if (!ended_) ::kill(pid_, signal);
}

std::string BackgroundRun::Log() {
  if (pipe_ < 0) return LogText(ReadFileBytes(logPath_));
  DrainPipe();
  return LogText(piped_);
}

bool BackgroundRun::WaitForLog(const std::function<bool(const std::string&)>& ready,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The log is read on from where the last look ended, so that a long log
  // costs no more per look than what was added.
  std::string text;
  std::string held;  // a CR that may be the first half of a CRLF
  std::ifstream in;
  char buffer[65536];
  std::size_t pipedSeen = 0;
  for (;;) {
    // Asked before the log is read. If the run has ended, all it wrote is already there and this
    // round reads it to the end; asked afterwards, lines written between the read and the question
    // would be missed.
    const bool running = Running();
    bool grown = false;
    if (pipe_ >= 0) {
      // A small piece at a time, each looked at before the next is read: a
      // reader that drained the pipe while the run kept filling it could
      // follow the run to its end before it looked once.
      DrainPipe(running ? kPipeLook : static_cast<std::size_t>(-1));
      grown = piped_.size() > pipedSeen;
      held.append(piped_, pipedSeen);
      pipedSeen = piped_.size();
    } else if (!in.is_open()) {
      // The run may not have made its log yet. A failed open leaves the stream closed, and the
      // next round tries again.
      in.open(logPath_, std::ios::binary);
    }
    if (pipe_ < 0 && in.is_open()) {
      for (;;) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        held.append(buffer, static_cast<std::size_t>(got));
        grown = true;
      }
      // Reading to the end sets the end and fail bits, and later reads would give nothing until
      // they are cleared. The position stays where it was.
      in.clear();
    }
    if (grown) {
      std::string complete;
      // For "abc\r" only "abc" is converted now. When "\nxyz" follows, held becomes "\r\nxyz" and
      // the pair is converted as one line end.
      if (!held.empty() && held.back() == '\r') {
        complete = held.substr(0, held.size() - 1);
        held = "\r";
      } else {
        complete.swap(held);
        held.clear();
      }
      text += LogText(complete);
      if (ready(text)) return true;
    }
    // The last word after the end, asked even when nothing was added; a CR still held back has no
    // partner to come and is counted in.
    if (!running) return ready(text + LogText(held));
    // Checked only after a look, so even a timeout of zero looks once. The run is left running.
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (pipe_ >= 0 && grown) continue;  // more may be waiting in the pipe
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

Ending BackgroundRun::Wait(std::chrono::milliseconds timeout) {
  Ending ending;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ending.timedOut = true;
      ::kill(pid_, SIGKILL);
      int status = 0;
      rusage usage{};
      while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      Reap(status, usage.ru_maxrss);
      break;
    }
    // A run whose log pipe is full waits for its reader and would never end if nothing were read
    // here.
    DrainPipe();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status_)) ending.exitCode = WEXITSTATUS(status_);
  // A run killed by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status_)) ending.exitCode = 128 + WTERMSIG(status_);
  ending.peakResidentKiB = peakKiB_;
  ending.out = ReadFileBytes(folder_ + "/stdout");
  ending.err = ReadFileBytes(folder_ + "/stderr");
  // Read after the end, so that what was left in the pipe is included.
  ending.log = Log();
  return ending;
}

std::string ReadFileBytes(const std::string& path) { return testsupport::ReadFile(path); }

std::size_t CountOf(const std::string& text, const std::string& needle) {
  // An empty needle is found at every position and would not move the search on, so the loop would
  // not end.
  if (needle.empty()) return 0;
  std::size_t count = 0;
  // Matches do not overlap: "aa" occurs twice in "aaaa", not three times.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

bool Contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Steps over the LF, so a final LF adds no empty line, while empty lines in between are kept:
    // "a\n\nb\n" gives "a", "" and "b".
    start = end + 1;
  }
  return lines;
}

std::string DumpDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  // Multisets keep repeated lines apart: a line held twice by expected and once by actual counts
  // as one missing. They are also sorted, which set_difference requires.
  std::multiset<std::string> left, right;
  for (auto& line : Lines(expected)) left.insert(line);
  for (auto& line : Lines(actual)) right.insert(line);
  std::vector<std::string> onlyLeft, onlyRight;
  std::set_difference(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(onlyLeft));
  std::set_difference(right.begin(), right.end(), left.begin(), left.end(), std::back_inserter(onlyRight));
  // The counts cover all differing lines, though at most six a side are shown, each cut to 300
  // bytes.
  std::string text = std::to_string(onlyLeft.size()) + " lines missing, " + std::to_string(onlyRight.size()) +
                     " lines more\n";
  constexpr std::size_t kShown = 6;
  for (std::size_t i = 0; i < onlyLeft.size() && i < kShown; ++i) text += "- " + onlyLeft[i].substr(0, 300) + "\n";
  for (std::size_t i = 0; i < onlyRight.size() && i < kShown; ++i) text += "+ " + onlyRight[i].substr(0, 300) + "\n";
  // Texts with equal lines in a different order still give a non-empty result.
  if (onlyLeft.empty() && onlyRight.empty()) text += "(the same lines in another order)\n";
  return text;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = ::testing::TempDir() + "zorvan-reliab-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& contents) const {
  // The name is joined to the folder as it is; an existing file is overwritten, and no subfolder
  // is made.
  const std::string path = File(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace zorvan::reliability
