#include "AdminHelpFormatter.h"

#include <vector>

namespace zorvan::server::admin {
namespace {

constexpr int kOptionsHeading = 700;

// The arguments and options of `app` and of every subcommand under it, the
// help flag (which each of them has) once at the end.
void CollectOptions(const CLI::App* app, std::vector<const CLI::Option*>& shown) {
  for (const CLI::Option* option : app->get_options()) {
    if (option == app->get_help_ptr()) continue;
    shown.push_back(option);
  }
  for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) CollectOptions(sub, shown);
}

}  // namespace

AdminHelpFormatter::AdminHelpFormatter(const MessageTable& messages, int wholeUsage)
    : messages_(messages), wholeUsage_(wholeUsage) {
  column_width(26);
}

int AdminHelpFormatter::UsageOf(const CLI::App* app) const {
  for (const CLI::App* at = app; at != nullptr; at = at->get_parent()) {
    const auto found = usage_.find(at);
    if (found != usage_.end()) return found->second;
  }
  return wholeUsage_;
}

std::string AdminHelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  // "partner add --help" shows the help of partner, which covers add and list.
  const CLI::App* command = app;
  while (command->get_parent() != nullptr && usage_.count(command) == 0) command = command->get_parent();
  std::vector<const CLI::Option*> shown;
  // The whole program's help lists its own options only; each command has its own help.
  if (command->get_parent() == nullptr) {
    for (const CLI::Option* option : command->get_options())
      if (option != command->get_help_ptr()) shown.push_back(option);
  } else {
    CollectOptions(command, shown);
  }
  if (command->get_help_ptr() != nullptr) shown.push_back(command->get_help_ptr());

  std::string text = messages_.Text(UsageOf(command)) + "\n\n" + messages_.Text(kOptionsHeading) + "\n";
  for (const CLI::Option* option : shown) text += make_option(option, option->get_positional());
  return text;
}

}  // namespace zorvan::server::admin
