#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace platform {

// Desktops start every application in a systemd scope of the user's manager
// (app.slice/app-<launcher>-<id>-<n>.scope), which is a cgroup folder. Its
// appearing, and its cgroup.events turning "populated", tell of a launch the
// moment it happens, window or not, without polling /proc.
class AppScopeWatcher : public QObject {
    Q_OBJECT
public:
    // `appSlice` is the cgroup folder to watch; see sessionAppSlice().
    explicit AppScopeWatcher(const QString& appSlice, QObject* parent = nullptr);
    ~AppScopeWatcher() override;

    bool isWatching() const { return m_fd >= 0 && m_sliceWatch >= 0; }
    // This user's app.slice in the cgroup v2 tree, from our own cgroup
    // (/user.slice/user-<uid>.slice/user@<uid>.service/...); empty when we
    // do not run under the user's systemd manager.
    static QString sessionAppSlice(const QString& cgroupRoot = QStringLiteral("/sys/fs/cgroup"),
        const QString& ownCgroupFile = QStringLiteral("/proc/self/cgroup"));

signals:
    // A scope appeared or got its first process; `scope` is its unit name.
    void scopeStarted(const QString& scope);

private:
    void readEvents();
    void watchScope(const QString& name);

    QString m_slice;
    int m_fd = -1;
    int m_sliceWatch = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_scopeByWatch;
};

} // namespace platform
