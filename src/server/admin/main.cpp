// zorvan-admin: sets up and inspects the catalog server's databases.
#include <iostream>
#include <string>
#include <vector>

#include "AdminCommands.h"
#include "AdminOptions.h"
#include "base/Messages.h"

int main(int argc, char** argv) {
  using namespace zorvan::server::admin;
  const zorvan::MessageTable messages(zorvan::LanguageFromEnvironment());
  const std::vector<std::string> args(argv + 1, argv + argc);
  UsageError error;
  const auto command = ParseAdminCommand(args, messages, error);
  if (!command) {
    // 251 with an empty value means no command was given, so the usage text appears without a
    // complaint before it.
    if (error.message != 0 && !(error.message == 251 && error.value.empty())) {
      // A message without a value is printed as it stands; otherwise the value is put into it,
      // such as the refused word.
      const std::string text = error.value.empty() ? messages.Text(error.message)
                                                   : zorvan::FormatText(messages.Text(error.message), error.value);
      std::cerr << "zorvan-admin: " << text << "\n";
    }
    // The usage goes to standard error, which keeps standard output free for results.
    std::cerr << messages.Text(250) << "\n";
    return kExitUsage;
  }
  return RunAdminCommand(*command, messages, std::cout, std::cerr);
}
