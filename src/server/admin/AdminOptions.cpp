/*
 * Turns the words after the program name into one AdminCommand, or into a UsageError with a
 * message number and a value. ParseAdminCommand picks a branch by the first word; init and partner
 * add walk their options with an OptionReader, while the shorter commands compare their words
 * directly. Connection strings and file names are stored as given, and nothing is opened here.
 * Whenever no command is returned, error.message is nonzero.
 */
#include "AdminOptions.h"

#include <charconv>

#include "server/Currencies.h"

namespace zorvan::server::admin {
namespace {

// main tests for this number as the literal 251 to recognise a call without arguments, so the two
// must change together.
constexpr int kUnknownCommand = 251;
constexpr int kBadOption = 252;
constexpr int kBadBuyerId = 264;
constexpr int kBadCurrency = 265;
constexpr int kConnectionsTogether = 270;
constexpr int kNameRequired = 275;
constexpr int kBadCatalogId = 548;
constexpr int kInitUsage = 549;
constexpr int kPartnerUsage = 550;
constexpr int kCurrencyUsage = 551;
constexpr int kDumpUsage = 552;
constexpr int kCatalogsUsage = 553;
constexpr int kCatalogRemoveUsage = 554;

// "--help" or "-h" anywhere after a command asks for that command's usage.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--help" || args[i] == "-h") return true;
  return false;
}

// Zero stands for a verb without a usage of its own. ParseAdminCommand then carries on, so "foo
// --help" ends as an unknown command.
int UsageOfCommand(const std::string& verb) {
  if (verb == "init") return kInitUsage;
  if (verb == "partner") return kPartnerUsage;
  if (verb == "currency") return kCurrencyUsage;
  if (verb == "dump") return kDumpUsage;
  if (verb == "catalogs") return kCatalogsUsage;
  if (verb == "catalog") return kCatalogRemoveUsage;
  return 0;
}

// Walks the options of one command; "--name VALUE" and "--name=VALUE" both work.
class OptionReader {
 public:
  // `first` is the index of the first option word: 1 after "init", 2 after "partner add". The
  // words are held by reference, so `args` must outlive the reader.
  OptionReader(const std::vector<std::string>& args, std::size_t first) : args_(args), next_(first) {}

  bool Done() const { return next_ >= args_.size(); }
  // Valid only while Done() is false, and the same goes for Take and TakeFlag: they index without
  // a check, so the parse loops test Done() first.
  const std::string& Word() const { return args_[next_]; }

  // True when the current word is the option; `value` gets its value. A
  // missing value is reported through `error`.
  bool Take(const char* option, std::string& value, UsageError& error) {
    const std::string& word = args_[next_];
    const std::string name(option);
    if (word == name) {
      if (next_ + 1 >= args_.size()) {
        // The position stays put, so the other options fail to match too and the caller's last
        // branch runs. It finds error.message already set and keeps it.
        error = {kBadOption, word};
        return false;
      }
      // The next word is taken as it is, even with a leading dash; that is how "--catalog-file -"
      // can name standard input.
      value = args_[next_ + 1];
      next_ += 2;
      return true;
    }
    // The "=" test right after the name keeps "--catalog" from claiming "--catalog-file=x", where
    // index 9 holds "-". "--duns=" matches with an empty value.
    if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 && word[name.size()] == '=') {
      value = word.substr(name.size() + 1);
      ++next_;
      return true;
    }
    return false;
  }

  bool TakeFlag(const char* flag) {
    if (args_[next_] != flag) return false;
    ++next_;
    return true;
  }

 private:
  const std::vector<std::string>& args_;
  std::size_t next_;
};

// For "12x" from_chars stops at the "x", so parsed.ptr falls short of `end`. 2147483648 fits the
// 64-bit id but fails the upper bound, the largest signed 32-bit value. `id` may be changed even
// when the result is false, so callers drop it then.
bool ParsePositiveId(const std::string& text, std::int64_t& id) {
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, id);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end && id > 0 && id <= 2147483647;
}

std::optional<AdminCommand> ParseInit(const std::vector<std::string>& args, UsageError& error) {
  AdminCommand command;
  command.kind = CommandKind::Init;
  OptionReader reader(args, 1);
  while (!reader.Done()) {
    std::string value;
    if (reader.Take("--catalog-file", value, error)) {
      command.catalogConnectionFile = value;
    } else if (reader.Take("--common-file", value, error)) {
      command.commonConnectionFile = value;
    } else if (reader.Take("--catalog", value, error)) {
      command.catalogConnection = value;
    } else if (reader.Take("--common", value, error)) {
      command.commonConnection = value;
    } else if (reader.TakeFlag("--force")) {
      command.force = true;
    } else {
      // Never echo what may be a connection string: only option words are shown.
      if (error.message == 0) error = {kBadOption, reader.Word().rfind("--", 0) == 0 ? reader.Word() : "?"};
      return std::nullopt;
    }
  }
  // A connection counts as given once its option was seen, even with an empty value. The rule
  // below wants both databases or neither, each from one source: "--catalog X --common-file f"
  // passes, while two "-" files fail because both would read standard input.
  const bool catalogGiven = command.catalogConnection || command.catalogConnectionFile;
  const bool commonGiven = command.commonConnection || command.commonConnectionFile;
  if (catalogGiven != commonGiven || (command.catalogConnection && command.catalogConnectionFile) ||
      (command.commonConnection && command.commonConnectionFile) ||
      (command.catalogConnectionFile == "-" && command.commonConnectionFile == "-")) {
    error = {kConnectionsTogether, ""};
    return std::nullopt;
  }
  return command;
}

std::optional<AdminCommand> ParsePartnerAdd(const std::vector<std::string>& args, UsageError& error) {
  AdminCommand command;
  command.kind = CommandKind::PartnerAdd;
  OptionReader reader(args, 2);
  bool named = false;
  while (!reader.Done()) {
    std::string value;
    if (reader.Take("--name", value, error)) {
      command.name = value;
      named = true;
    } else if (reader.Take("--duns", value, error)) {
      command.duns = value;
    } else if (reader.Take("--buyer-id", value, error)) {
      std::int64_t id = 0;
      if (!ParsePositiveId(value, id)) {
        error = {kBadBuyerId, value};
        return std::nullopt;
      }
      command.buyerId = id;
    } else {
      if (error.message == 0) error = {kBadOption, reader.Word()};
      return std::nullopt;
    }
  }
  if (!named || command.name.empty()) {
    error = {kNameRequired, ""};
    return std::nullopt;
  }
  return command;
}

}  // namespace

std::optional<AdminCommand> ParseAdminCommand(const std::vector<std::string>& args, UsageError& error) {
  error = {};
  if (args.empty()) {
    error = {kUnknownCommand, ""};
    return std::nullopt;
  }
  const std::string& verb = args[0];
  if (verb == "help" || verb == "--help" || verb == "-h") {
    return AdminCommand{};
  }
  if (verb == "--version" || verb == "-V") {
    AdminCommand command;
    command.kind = CommandKind::Version;
    return command;
  }
  // Tested before the options are read, so "init --bogus --help" shows the usage of init instead
  // of an error.
  if (AsksForHelp(args) && UsageOfCommand(verb) != 0) {
    AdminCommand command;
    command.helpMessage = UsageOfCommand(verb);
    return command;
  }
  if (verb == "init") return ParseInit(args, error);
  if (verb == "partner") {
    if (args.size() >= 2 && args[1] == "add") return ParsePartnerAdd(args, error);
    if (args.size() == 2 && args[1] == "list") {
      AdminCommand command;
      command.kind = CommandKind::PartnerList;
      return command;
    }
    // A plain "partner list" has returned above, so with "list" here there are at least three
    // words and args[2] exists.
    error = {args.size() >= 2 && args[1] == "list" ? kBadOption : kUnknownCommand,
             args.size() >= 2 ? (args[1] == "list" ? args[2] : "partner " + args[1]) : "partner"};
    return std::nullopt;
  }
  if (verb == "currency") {
    if (args.size() == 3 && args[1] == "add") {
      if (!IsCurrencyCode(args[2])) {
        error = {kBadCurrency, args[2]};
        return std::nullopt;
      }
      AdminCommand command;
      command.kind = CommandKind::CurrencyAdd;
      command.currencyCode = args[2];
      return command;
    }
    // "currency add" reports the placeholder CODE, "currency add EUR USD" the surplus USD, and
    // "currency drop" both words as an unknown command.
    error = {args.size() >= 2 && args[1] == "add" ? kBadOption : kUnknownCommand,
             args.size() >= 2 && args[1] == "add" ? (args.size() > 3 ? args[3] : "CODE")
                                                 : (args.size() >= 2 ? "currency " + args[1] : "currency")};
    return std::nullopt;
  }
  if (verb == "dump") {
    AdminCommand command;
    command.kind = CommandKind::Dump;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] != "--by-key") {
        error = {kBadOption, args[i]};
        return std::nullopt;
      }
      command.byKey = true;
    }
    return command;
  }
  if (verb == "catalogs") {
    AdminCommand command;
    command.kind = CommandKind::Catalogs;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] != "--json") {
        error = {kBadOption, args[i]};
        return std::nullopt;
      }
      command.json = true;
    }
    return command;
  }
  if (verb == "catalog") {
    if (args.size() >= 2 && args[1] == "remove") {
      if (args.size() != 3) {
        error = {kBadOption, args.size() > 3 ? args[3] : "ID"};
        return std::nullopt;
      }
      AdminCommand command;
      command.kind = CommandKind::CatalogRemove;
      if (!ParsePositiveId(args[2], command.catalogId)) {
        error = {kBadCatalogId, args[2]};
        return std::nullopt;
      }
      return command;
    }
    error = {kUnknownCommand, args.size() >= 2 ? "catalog " + args[1] : "catalog"};
    return std::nullopt;
  }
  error = {kUnknownCommand, verb};
  return std::nullopt;
}

}  // namespace zorvan::server::admin
