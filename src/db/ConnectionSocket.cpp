#include "db/ConnectionSocket.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace zorvan::db {

SocketSet OpenSockets() {
  SocketSet sockets;
  struct Closer {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  const std::unique_ptr<DIR, Closer> dir(opendir("/proc/self/fd"));
  if (!dir) return sockets;
  const int own = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    char* end = nullptr;
    const long descriptor = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || descriptor == own) continue;
    struct stat info {};
    if (fstat(static_cast<int>(descriptor), &info) == 0 && S_ISSOCK(info.st_mode))
      sockets.emplace(static_cast<int>(descriptor), info.st_ino);
  }
  return sockets;
}

int NewSocket(const SocketSet& before, const SocketSet& after) {
  int found = -1;
  for (const auto& [descriptor, inode] : after) {
    const auto old = before.find(descriptor);
    if (old != before.end() && old->second == inode) continue;
    if (found != -1) return -1;
    found = descriptor;
  }
  return found;
}

void ShutDownSocket(int descriptor) {
  if (descriptor >= 0) ::shutdown(descriptor, SHUT_RDWR);
}

}  // namespace zorvan::db
