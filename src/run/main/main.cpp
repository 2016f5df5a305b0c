// The zorvan program: loads a BMEcat catalog into the catalog database, or
// validates it, as the command line or the main dialog says.
#include <memory>
#include <string>
#include <vector>

#include "run/Program.h"
#include "ui/ConsoleToolkit.h"

#if defined(ZORVAN_HAVE_QT) && __has_include("ui/qt/QtToolkit.h")
#include "ui/qt/QtToolkit.h"
#define ZORVAN_USE_QT_TOOLKIT 1
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto makeToolkit = [&](const zorvan::MessageTable& messages) -> std::unique_ptr<zorvan::ui::Toolkit> {
#ifdef ZORVAN_USE_QT_TOOLKIT
    if (zorvan::DisplayAvailable()) {
      if (auto toolkit = zorvan::ui::MakeQtToolkit(argc, argv)) return toolkit;
    }
#endif
    return std::make_unique<zorvan::ui::ConsoleToolkit>(messages);
  };
  zorvan::Program program(zorvan::LanguageFromEnvironment(), makeToolkit);
  return program.Run(arguments);
}
