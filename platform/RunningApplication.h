#pragma once

#include <QString>

namespace platform {

// One running process as the workspace reports it. Its identity is the
// desktop-file id of the application it belongs to (empty when none is
// known); `bundleLocation` is that desktop file.
struct RunningApplication {
    qint64 pid = 0;
    quint64 startTime = 0; // kernel start time, guards against pid reuse
    QString bundleIdentifier;
    QString bundleLocation;
    QString localizedName;
    QString executablePath;

    bool isValid() const { return pid > 0; }
    // Gone, a zombie, or its pid now belongs to another process.
    bool isTerminated() const;
    bool operator==(const RunningApplication& o) const { return pid == o.pid && startTime == o.startTime; }
};

} // namespace platform

#include <QMetaType>
Q_DECLARE_METATYPE(platform::RunningApplication)
