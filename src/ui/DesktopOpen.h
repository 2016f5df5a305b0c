#pragma once
#include <string>

namespace zorvan::ui {

// Hands a file to the desktop's "open" action (xdg-open, started with an
// argument vector, never through a shell). True when xdg-open ran and
// reported success.
bool OpenWithXdgOpen(const std::string& path);

}  // namespace zorvan::ui
