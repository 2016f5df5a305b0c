#pragma once
// psqlODBC writes its communication log to /tmp/psqlodbc_<program><user><pid>.log.
// With the connections' own log off, the driver's global switch (Debian's
// driver entry sets CommLog=1) still holds once the last connection of the
// process is closed, and the driver then writes one "PQfinish: <address>"
// line: a world-readable file per run that says nothing.

namespace zorvan::db {

// Removes this process's psqlODBC communication log when it holds nothing
// but such lines; a log with anything else in it (the user turned the
// driver's log on) is kept.
void RemoveEmptyDriverLog();

}  // namespace zorvan::db
