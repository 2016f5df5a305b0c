/*
 * Replaces a file as a whole by filling a temporary one beside it and renaming that over the
 * target.
 */
#include "server/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvan::server {

bool WritePrivateFile(const std::string& path, const std::string& contents, std::string& error) {
  // The same folder means the same file system, which rename needs.
  const std::string temporary = path + ".tmp";
  // Created with 0600 from the start, so that the passwords are never readable by others.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0600);
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from what is done.
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  // Saved because close may overwrite errno before the message is made.
  const int syncErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    error = std::strerror(synced ? errno : syncErrno);
    ::unlink(temporary.c_str());
    return false;
  }
  // Only after the sync, so the final name never refers to contents not yet flushed.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace zorvan::server
