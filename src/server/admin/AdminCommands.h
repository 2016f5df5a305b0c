#pragma once
// Carrying out one zorvan-admin command.
#include <ostream>

#include "AdminOptions.h"
#include "base/Messages.h"

namespace zorvan::server::admin {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the store or a database cannot be used, a refusal
inline constexpr int kExitUsage = 2;   // unknown command or bad options

// Runs the command; results go to `out`, messages about failures to `err`.
// Connection strings are never written to either.
int RunAdminCommand(const AdminCommand& command, const MessageTable& messages, std::ostream& out, std::ostream& err);

}  // namespace zorvan::server::admin
