/*
 * Turns the words after the program name into a checked AdminCommand, or into a UsageError that
 * holds a message number and one value. A command line object is built for one parse. Its setup
 * ties options to fields: some write straight into the command, while others are kept as text
 * because they still need checking. After CLI11 has read the words, the deepest chosen command
 * decides which finishing method checks the values and sets the kind. Help and version requests
 * return before those checks.
 */
#include "AdminOptions.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>
#include <algorithm>
#include <charconv>
#include <memory>

#include "AdminHelpFormatter.h"
#include "db/TimeoutSettings.h"
#include "server/Currencies.h"

namespace zorvan::server::admin {
namespace {

// These numbers are looked up in the message table. main.cpp repeats 250 and 251 as plain numbers,
// so a change here has to be made there too.
constexpr int kWholeUsage = 250;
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
constexpr int kHelpOption = 701;
constexpr int kVersionOption = 702;
constexpr int kCatalogOption = 703;
constexpr int kCommonOption = 704;
constexpr int kCatalogFileOption = 705;
constexpr int kCommonFileOption = 706;
constexpr int kForceOption = 707;
constexpr int kNameOption = 708;
constexpr int kDunsOption = 709;
constexpr int kBuyerIdOption = 710;
constexpr int kCodeArgument = 711;
constexpr int kByKeyOption = 712;
constexpr int kJsonOption = 713;
constexpr int kCatalogIdArgument = 714;
constexpr int kConnectionValue = 715;
constexpr int kFileValue = 716;
constexpr int kNameValue = 717;
constexpr int kDunsValue = 718;
constexpr int kNumberValue = 719;
constexpr int kCodeName = 720;
constexpr int kIdName = 721;
constexpr int kTimeoutsUsage = 644;
constexpr int kBadTimeout = 645;
constexpr int kStatementTimeoutOption = 650;
constexpr int kCommitTimeoutOption = 651;
constexpr int kSecondsValue = 652;

// The whole text must be digits: "12x" fails because parsing stops before its end, and "+5" fails
// because from_chars takes no plus sign. 0 and 2147483648 parse but fall outside the range. `id`
// may have been written even when the result is false.
bool ParsePositiveId(const std::string& text, std::int64_t& id) {
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, id);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end && id > 0 && id <= 2147483647;
}

// A word of init's command line may be a connection string: only the option
// word before any "=" is ever shown.
std::string ShownInitWord(const std::string& word) {
  // "--catalog=abc" is cut to "--catalog". Without "=", find returns npos and substr keeps the
  // whole word, so a misspelt "--catalgo" is shown in full.
  return word.rfind("--", 0) == 0 ? word.substr(0, word.find('=')) : "?";
}

// The command line of zorvan-admin as CLI11 applications, one per command.
// Every text CLI11 would show is replaced: help by the numbered texts through
// AdminHelpFormatter, failures by the numbered messages of UsageError.
class AdminCommandLine {
 public:
  explicit AdminCommandLine(const MessageTable& messages) : messages_(messages) {
    formatter_ = std::make_shared<AdminHelpFormatter>(messages, kWholeUsage);
    app_.formatter(formatter_);
    app_.set_help_flag("-h,--help", Text(kHelpOption));
    // "--name A --name B" takes the last, as it always did.
    app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // With the override disabled, "--version=no" makes CLI11 throw, and Parse reports a bad option
    // instead of quietly taking the flag as unset.
    app_.add_flag("-V,--version", version_, Text(kVersionOption))->disable_flag_override();
    app_.allow_extras();
    // One command a run: "catalogs dump" is a mistake, not two commands.
    app_.require_subcommand(0, 1);
    // CLI11 copies the formatter, the help flag and the option defaults into a subcommand when it
    // is created, so the settings above must come before the first Command call.
    help_ = Command(app_, "help", 0);
    AddInit();
    AddPartner();
    AddCurrency();
    dump_ = Command(app_, "dump", kDumpUsage);
    dump_->add_flag("--by-key", command_.byKey, Text(kByKeyOption))->disable_flag_override();
    catalogs_ = Command(app_, "catalogs", kCatalogsUsage);
    catalogs_->add_flag("--json", command_.json, Text(kJsonOption))->disable_flag_override();
    catalog_ = Command(app_, "catalog", kCatalogRemoveUsage);
    catalogRemove_ = Command(*catalog_, "remove", 0);
    AddArgument(*catalogRemove_, kIdName, catalogIdText_, kCatalogIdArgument);
    timeouts_ = Command(app_, "timeouts", kTimeoutsUsage);
    AddValue(*timeouts_, "--statement", statementTimeoutText_, kStatementTimeoutOption, kSecondsValue);
    AddValue(*timeouts_, "--commit", commitTimeoutText_, kCommitTimeoutOption, kSecondsValue);
  }

  std::optional<AdminCommand> Parse(const std::vector<std::string>& args, UsageError& error) {
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // CallForHelp is itself a ParseError in CLI11, so its handler has to stand first, or a help
    // request would be reported as a bad option.
    try {
      app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      AdminCommand help;
      help.helpMessage = kWholeUsage;
      // CLI11 passes this call on to the chosen subcommand. After "partner add --help" the
      // formatter is asked about add and climbs to partner, which has the usage number.
      help.helpText = app_.help();
      return help;
    } catch (const CLI::ParseError&) {
      // Only an option at the end without its value, or a flag given a value,
      // gets here: unknown words are left over (allow_extras), not thrown.
      error = {kBadOption, MismatchedWord(args)};
      // For "init --force=yes" the mismatched word is "--force=yes", and "--force" is what remains
      // to show.
      if (init_->parsed()) error.value = ShownInitWord(error.value);
      return std::nullopt;
    }
    // This comes before Finish, so "--version" wins even when unknown words are left over or no
    // command was given.
    if (version_) {
      command_.kind = CommandKind::Version;
      return command_;
    }
    if (help_->parsed()) return AdminCommand{};
    return Finish(error);
  }

 private:
  std::string Text(int id) const { return messages_.Text(id); }

  // Passing 0 as `usage` registers no text of its own, so the help falls back to the nearest
  // parent that has one: "catalog remove" uses the text of catalog. Extras are allowed so that
  // unknown words reach LeftOver instead of raising a CLI11 error.
  CLI::App* Command(CLI::App& parent, const std::string& word, int usage) {
    CLI::App* command = parent.add_subcommand(word);
    command->allow_extras();
    command->require_subcommand(0, 1);
    if (usage != 0) formatter_->SetUsage(command, usage);
    return command;
  }

  // The target stays nullopt unless the option is given, which lets the Finish methods tell an
  // absent option from one that was given. The callback keeps a reference, so the target must live
  // as long as the parser; the callers pass members.
  void AddValue(CLI::App& command, const std::string& option, std::optional<std::string>& target, int description,
                int valueName) {
    command.add_option_function<std::string>(option, [&target](const std::string& value) { target = value; },
                                             Text(description))
        ->type_name(Text(valueName));
  }

  // A name without leading dashes makes CLI11 treat this as a positional argument, so the message
  // text must not start with one. An argument not given leaves the target empty, which the Finish
  // methods test.
  void AddArgument(CLI::App& command, int name, std::string& target, int description) {
    command.add_option(Text(name), target, Text(description))->type_name("");
  }

  void AddInit() {
    init_ = Command(app_, "init", kInitUsage);
    AddValue(*init_, "--catalog", command_.catalogConnection, kCatalogOption, kConnectionValue);
    AddValue(*init_, "--common", command_.commonConnection, kCommonOption, kConnectionValue);
    AddValue(*init_, "--catalog-file", command_.catalogConnectionFile, kCatalogFileOption, kFileValue);
    AddValue(*init_, "--common-file", command_.commonConnectionFile, kCommonFileOption, kFileValue);
    init_->add_flag("--force", command_.force, Text(kForceOption))->disable_flag_override();
  }

  void AddPartner() {
    partner_ = Command(app_, "partner", kPartnerUsage);
    partnerAdd_ = Command(*partner_, "add", 0);
    AddValue(*partnerAdd_, "--name", name_, kNameOption, kNameValue);
    AddValue(*partnerAdd_, "--duns", duns_, kDunsOption, kDunsValue);
    AddValue(*partnerAdd_, "--buyer-id", buyerIdText_, kBuyerIdOption, kNumberValue);
    partnerList_ = Command(*partner_, "list", 0);
  }

  void AddCurrency() {
    currency_ = Command(app_, "currency", kCurrencyUsage);
    currencyAdd_ = Command(*currency_, "add", 0);
    AddArgument(*currencyAdd_, kCodeName, command_.currencyCode, kCodeArgument);
  }

  // The word to name when CLI11 refused the command line: a flag given a
  // value ("--json=yes"), else the option at the end that lacks its value.
  std::string MismatchedWord(const std::vector<std::string>& args) const {
    // In "catalogs --json=yes" the part before "=" names a flag that takes no values, so that word
    // is returned. In "partner add --name" no word matches, and the last one, "--name", is the
    // option lacking its value.
    for (const std::string& word : args) {
      const auto equals = word.find('=');
      if (word.rfind("--", 0) != 0 || equals == std::string::npos) continue;
      const CLI::Option* option = Deepest()->get_option_no_throw(word.substr(0, equals));
      if (option != nullptr && option->get_expected_max() == 0) return word;
    }
    return args.empty() ? "?" : args.back();
  }

  // An application accepts at most one subcommand, so front() is the one chosen. "partner add"
  // ends at add, and a line without a command ends at app_.
  const CLI::App* Deepest() const {
    const CLI::App* at = &app_;
    for (;;) {
      const auto chosen = at->get_subcommands();
      if (chosen.empty()) return at;
      at = chosen.front();
    }
  }

  // The first word no option or argument took, from the deepest command up.
  std::optional<std::string> LeftOver() const {
    // remaining() lists the words left on that one application, so the parents are searched as
    // well: in "x dump" the word x is left on app_, not on dump.
    for (const CLI::App* at = Deepest(); at != nullptr; at = at->get_parent()) {
      const auto words = at->remaining();
      if (!words.empty()) return words.front();
    }
    return std::nullopt;
  }

  std::optional<AdminCommand> Finish(UsageError& error) {
    const auto leftOver = LeftOver();
    const CLI::App* deepest = Deepest();
    // A word where a command belongs: at the top, or after partner, currency, catalog.
    if (deepest == &app_ || deepest == partner_ || deepest == currency_ || deepest == catalog_) {
      // "partner foo" is reported as "partner foo", a bare "partner" as "partner", and an unknown
      // first word by itself.
      std::string shown = deepest == &app_ ? "" : deepest->get_name();
      if (leftOver) shown += (shown.empty() ? "" : " ") + *leftOver;
      error = {kUnknownCommand, shown};
      return std::nullopt;
    }
    if (leftOver) {
      // An unquoted connection string with spaces leaves its later parts over here, and they are
      // shown as "?".
      error = {kBadOption, deepest == init_ ? ShownInitWord(*leftOver) : *leftOver};
      return std::nullopt;
    }
    if (deepest == init_) return FinishInit(error);
    if (deepest == partnerAdd_) return FinishPartnerAdd(error);
    if (deepest == partnerList_) return Kind(CommandKind::PartnerList);
    if (deepest == currencyAdd_) return FinishCurrencyAdd(error);
    if (deepest == dump_) return Kind(CommandKind::Dump);
    if (deepest == catalogs_) return Kind(CommandKind::Catalogs);
    if (deepest == timeouts_) return FinishTimeouts(error);
    // Parse has already dealt with help, so catalog remove is what is left. A new command needs
    // its own test above, or it would be finished as a removal.
    return FinishCatalogRemove(error);
  }

  AdminCommand Kind(CommandKind kind) {
    command_.kind = kind;
    return command_;
  }

  // Both databases must be given or neither, each by string or by file but not both ways.
  // "--catalog" with "--common-file" passes; "--catalog" with "--catalog-file" does not. Two "-"
  // files are refused because both would read the same standard input. An absent file compares
  // unequal to "-".
  std::optional<AdminCommand> FinishInit(UsageError& error) {
    const AdminCommand& c = command_;
    const bool catalogGiven = c.catalogConnection || c.catalogConnectionFile;
    const bool commonGiven = c.commonConnection || c.commonConnectionFile;
    if (catalogGiven != commonGiven || (c.catalogConnection && c.catalogConnectionFile) ||
        (c.commonConnection && c.commonConnectionFile) ||
        (c.catalogConnectionFile == "-" && c.commonConnectionFile == "-")) {
      error = {kConnectionsTogether, ""};
      return std::nullopt;
    }
    return Kind(CommandKind::Init);
  }

  std::optional<AdminCommand> FinishPartnerAdd(UsageError& error) {
    // The id is checked before the name, so a line with both mistakes reports the id. Without the
    // option, buyerId stays nullopt.
    if (buyerIdText_) {
      std::int64_t id = 0;
      if (!ParsePositiveId(*buyerIdText_, id)) {
        error = {kBadBuyerId, *buyerIdText_};
        return std::nullopt;
      }
      command_.buyerId = id;
    }
    if (!name_ || name_->empty()) {
      error = {kNameRequired, ""};
      return std::nullopt;
    }
    command_.name = *name_;
    command_.duns = duns_.value_or("");
    return Kind(CommandKind::PartnerAdd);
  }

  std::optional<AdminCommand> FinishCurrencyAdd(UsageError& error) {
    if (command_.currencyCode.empty()) {
      // The value is the argument's own name from the message table, since there is no typed word
      // to show.
      error = {kBadOption, Text(kCodeName)};
      return std::nullopt;
    }
    if (!IsCurrencyCode(command_.currencyCode)) {
      error = {kBadCurrency, command_.currencyCode};
      return std::nullopt;
    }
    return Kind(CommandKind::CurrencyAdd);
  }

  std::optional<AdminCommand> FinishTimeouts(UsageError& error) {
    // Each pair joins an option's text to the field for its seconds. An absent option is skipped
    // and its field stays nullopt; a bad statement value is reported before a bad commit value.
    for (auto [text, seconds] : {std::pair{&statementTimeoutText_, &command_.statementTimeout},
                                 std::pair{&commitTimeoutText_, &command_.commitTimeout}}) {
      if (!*text) continue;
      const auto parsed = db::ParseTimeoutSeconds(**text);
      if (!parsed) {
        error = {kBadTimeout, **text};
        return std::nullopt;
      }
      *seconds = parsed->count();
    }
    return Kind(CommandKind::Timeouts);
  }

  std::optional<AdminCommand> FinishCatalogRemove(UsageError& error) {
    if (catalogIdText_.empty()) {
      error = {kBadOption, Text(kIdName)};
      return std::nullopt;
    }
    if (!ParsePositiveId(catalogIdText_, command_.catalogId)) {
      error = {kBadCatalogId, catalogIdText_};
      return std::nullopt;
    }
    return Kind(CommandKind::CatalogRemove);
  }

  const MessageTable& messages_;
  std::shared_ptr<AdminHelpFormatter> formatter_;
  CLI::App app_{"", "zorvan-admin"};
  // CLI11 writes into this through references taken during setup, so it has to stay in place until
  // parsing ends. Kind returns a copy.
  AdminCommand command_;
  bool version_ = false;
  std::optional<std::string> name_, duns_, buyerIdText_;
  std::string catalogIdText_;
  std::optional<std::string> statementTimeoutText_, commitTimeoutText_;
  // These point to subcommands owned by app_ and are compared with Deepest() to tell which command
  // was chosen.
  CLI::App* help_ = nullptr;
  CLI::App* init_ = nullptr;
  CLI::App* partner_ = nullptr;
  CLI::App* partnerAdd_ = nullptr;
  CLI::App* partnerList_ = nullptr;
  CLI::App* currency_ = nullptr;
  CLI::App* currencyAdd_ = nullptr;
  CLI::App* dump_ = nullptr;
  CLI::App* catalogs_ = nullptr;
  CLI::App* catalog_ = nullptr;
  CLI::App* catalogRemove_ = nullptr;
  CLI::App* timeouts_ = nullptr;
};

}  // namespace

std::optional<AdminCommand> ParseAdminCommand(const std::vector<std::string>& args, const MessageTable& messages,
                                              UsageError& error) {
  // Clearing the error first keeps a value from an earlier call from being taken for a new
  // mistake.
  error = {};
  if (args.empty()) {
    error = {kUnknownCommand, ""};
    return std::nullopt;
  }
  return AdminCommandLine(messages).Parse(args, error);
}

}  // namespace zorvan::server::admin
