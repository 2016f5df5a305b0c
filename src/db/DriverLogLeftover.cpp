/*
 * Looks through /tmp for psqlODBC logs whose names end in this process's user name and id, for
 * example "user742.log" for user7 with id 42. A candidate must pass the checks of file type, owner
 * and size before its lines are read, and it is removed only if they all record disconnects.
 */
#include "db/DriverLogLeftover.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zorvan::db {
namespace {

constexpr const char* kDriverLogFolder = "/tmp";
constexpr std::uintmax_t kLargestEmptyLog = 4096;

bool HoldsOnlyDisconnects(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  bool any = false;
  while (std::getline(in, line)) {
    if (line.rfind("PQfinish:", 0) != 0) return false;
    any = true;
  }
  // A file without a line returns false, so an empty log stays.
  return any;
}

}  // namespace

void RemoveEmptyDriverLog() {
  const passwd* user = getpwuid(getuid());
  if (user == nullptr) return;
  const std::string ending = std::string(user->pw_name) + std::to_string(getpid()) + ".log";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kDriverLogFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("psqlodbc_", 0) != 0 || name.size() < ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    struct stat info {};
    // lstat judges a symbolic link itself, so a link is skipped as not being a regular file.
    if (lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid() ||
        static_cast<std::uintmax_t>(info.st_size) > kLargestEmptyLog)
      continue;
    if (HoldsOnlyDisconnects(entry.path())) std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace zorvan::db
