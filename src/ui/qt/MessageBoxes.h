#pragma once
// Message boxes and the open-file picker of the desktop form.
#include <optional>
#include <string>
#include <string_view>

#include "ui/Toolkit.h"

class QWidget;

namespace zorvan::ui::qt {

// A modal box over `owner` (nullptr: no owner) with the icon and buttons
// asked for; button texts come from `messages`. Escape or closing the box
// answers No to a question.
BoxAnswer ShowBox(QWidget* owner, const MessageTable& messages, std::string_view text, std::string_view caption,
                  BoxIcon icon, BoxButtons buttons);

// The open-file dialog with one filter entry ("XML Files", "*.XML"), no
// initial name; a name that does not exist yet may be typed. The chosen full
// path, or nullopt on cancel.
std::optional<std::string> PickFileWith(QWidget* owner, std::string_view filterName, std::string_view pattern);

}  // namespace zorvan::ui::qt
