#pragma once
// The socket that a driver opened for a connection, found by what the
// process holds before and after connecting: a driver (psqlODBC) does not
// hand its socket out, yet a connection that stopped getting answers must be
// closed under it (see StatementWatch).
#include <sys/types.h>

#include <map>

namespace zorvan::db {

// The process's open sockets: descriptor -> inode.
using SocketSet = std::map<int, ino_t>;
SocketSet OpenSockets();

// The one socket of `after` that `before` did not hold; -1 when there is not
// exactly one (the connection's socket is then not known).
int NewSocket(const SocketSet& before, const SocketSet& after);

// Ends both directions of the socket without closing the descriptor (which
// stays the driver's): a call waiting on it returns at once with the
// connection ended.
void ShutDownSocket(int descriptor);

}  // namespace zorvan::db
