#pragma once

#include <QString>

// How this computer names itself in what the program stores and reports:
// the user record's stamp and the analytics properties share these values.
class PlatformIdentity {
public:
    static QString name(); // "linux"
    // The system's own description of itself, e.g. "Debian GNU/Linux 12 (bookworm)".
    static QString systemVersion();
};
