#include "ui/FileExists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  // Opened without blocking, so that a FIFO or a device never holds the run;
  // the kind is checked on the opened handle itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

}  // namespace zorvan
