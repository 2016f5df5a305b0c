#pragma once
// The command line of zorvan-admin.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Messages.h"

namespace zorvan::server::admin {

enum class CommandKind { Help, Version, Init, PartnerAdd, PartnerList, CurrencyAdd, Dump, Catalogs, CatalogRemove, Timeouts };

struct AdminCommand {
  CommandKind kind = CommandKind::Help;
  // init
  std::optional<std::string> catalogConnection;
  std::optional<std::string> commonConnection;
  // init: the files the connection strings are read from instead ("-":
  // standard input), so that no password shows in the process list.
  std::optional<std::string> catalogConnectionFile;
  std::optional<std::string> commonConnectionFile;
  bool force = false;
  // partner add
  std::string name;
  std::string duns;
  std::optional<std::int64_t> buyerId;
  // currency add
  std::string currencyCode;
  // dump
  bool byKey = false;
  // catalogs
  bool json = false;
  // catalog remove
  std::int64_t catalogId = 0;
  // timeouts: the seconds to set (nothing given: the settings are shown)
  std::optional<std::int64_t> statementTimeout;
  std::optional<std::int64_t> commitTimeout;
  // help: the message of one command's usage, 0 for the whole usage
  int helpMessage = 0;
  // help: the text shown, the usage with the options described
  std::string helpText;
};

// A mistake on the command line: the message number and its one value.
struct UsageError {
  int message = 0;
  std::string value;
};

// Reads the arguments after the program name; nullopt with `error` set on a
// mistake. Help texts are in the language of `messages`.
std::optional<AdminCommand> ParseAdminCommand(const std::vector<std::string>& args, const MessageTable& messages,
                                              UsageError& error);

}  // namespace zorvan::server::admin
