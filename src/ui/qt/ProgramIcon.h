#pragma once
// The program icon (icon 128): a catalog sheet going into a database, drawn
// at each size asked for, so it stays sharp at any scale.
#include <QIcon>
#include <QPixmap>

namespace zorvan::ui::qt {

inline constexpr int kProgramIconId = 128;

QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();

}  // namespace zorvan::ui::qt
