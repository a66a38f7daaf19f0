#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace app {

// Where updates come from. On Linux the package manager installs and updates
// the program, so without an update feed built in, "Check for Updates…" tells
// the user that; a packager who builds a feed in gets its page opened.
class MacUpdater : public QObject {
    Q_OBJECT
public:
    static MacUpdater& shared();

    // The feed built into this program, none when the build names none.
    static std::optional<QString> feedURLString();

    // What "Check for Updates…" shows the user.
    static QString packageManagerText();
    Q_INVOKABLE QString checkForUpdates();

private:
    MacUpdater();
};

} // namespace app
