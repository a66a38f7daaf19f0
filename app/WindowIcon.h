#pragma once

#include "engine/AppIdentities.h"

#include <QIcon>

namespace app {

// The program's icon on its windows and in the task switcher. The installed
// icon theme entry wins (it is what the .desktop file names); a run from the
// build tree falls back to the artwork built into the program.
class WindowIcon {
public:
    static inline const QString kIconName = appidentities::kOwnID;

    static QIcon icon();
    // Sets the application's window icon once; later calls change nothing.
    static void apply();
};

} // namespace app
