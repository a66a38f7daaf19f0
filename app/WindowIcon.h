#pragma once

#include <QIcon>

namespace app {

// The program's icon on its windows and in the task switcher. The installed
// icon theme entry wins (it is what the .desktop file names); a run from the
// build tree falls back to the artwork built into the program.
class WindowIcon {
public:
    static constexpr const char* kIconName = "com.trevanholt.Quorvanel";

    static QIcon icon();
    // Sets the application's window icon once; later calls change nothing.
    static void apply();
};

} // namespace app
