#pragma once
#include <QIcon>

namespace tessaly {

// The program's icon, built into the executable at every size it ships.
QIcon ProgramIcon();

}  // namespace tessaly
