#pragma once

#include <QObject>
#include <QString>

namespace platform {

// Notices between the parts of one process (the tray panel asking the main
// window and the home page to open the blocking page). Delivered at once, on
// the poster's thread, to everyone listening; nothing crosses processes.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kOpenQuickBlock = "Quorvanel.macOpenQuickBlock";

    static NotificationCenter& defaultCenter();

    Q_INVOKABLE void post(const QString& name);

signals:
    void posted(const QString& name);

private:
    NotificationCenter() = default;
};

} // namespace platform
