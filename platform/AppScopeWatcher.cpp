/*
 * Turns inotify events on a cgroup folder into scopeStarted signals. The constructor watches the
 * slice for new folders, then tries to watch each app scope already there; from then on the
 * notifier calls readEvents, which adds watches for new scopes and emits names. One descriptor
 * carries both kinds of watch, told apart by m_sliceWatch and the m_scopeByWatch table. With an
 * empty slice or a failed set-up no signal is emitted. An empty name in the signal means that
 * events were lost.
 */
#include "AppScopeWatcher.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAppScopes, "com.quorvanel.AppScopeWatcher")

namespace platform {
namespace {

    bool isAppScope(const QString& name)
    {
        return name.startsWith(QLatin1String("app-")) && name.endsWith(QLatin1String(".scope"));
    }

} // namespace

AppScopeWatcher::AppScopeWatcher(const QString& appSlice, QObject* parent)
    : QObject(parent)
    , m_slice(appSlice)
{
    if (m_slice.isEmpty())
        return;
    // Non-blocking, because readEvents reads until the queue is empty; otherwise its last read
    // would hang the event loop.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcAppScopes) << "inotify unavailable: launches are seen by the periodic sweep only";
        return;
    }
    // Added before the existing folders are listed, so a scope created in between still raises an
    // event. Seeing it twice is harmless: inotify returns the same number for a file already
    // watched.
    m_sliceWatch = ::inotify_add_watch(m_fd, QFile::encodeName(m_slice).constData(), IN_CREATE | IN_ONLYDIR);
    if (m_sliceWatch < 0) {
        qCInfo(lcAppScopes) << "Cannot watch" << m_slice << "- launches are seen by the periodic sweep only";
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AppScopeWatcher::readEvents);
    // Scopes that exist now may still fill up (a launcher waiting on exec).
    for (const QString& name : QDir(m_slice).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (isAppScope(name))
            watchScope(name);
}

AppScopeWatcher::~AppScopeWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString AppScopeWatcher::sessionAppSlice(const QString& cgroupRoot, const QString& ownCgroupFile)
{
    QFile file(ownCgroupFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The unified hierarchy's line is "0::<path>".
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(3));
        static const QRegularExpression manager(
            QStringLiteral("^(/user\\.slice/user-\\d+\\.slice/user@\\d+\\.service)(/|$)"));
        const QRegularExpressionMatch m = manager.match(path);
        if (!m.hasMatch())
            return {};
        const QString slice = cgroupRoot + m.captured(1) + QStringLiteral("/app.slice");
        return QDir(slice).exists() ? slice : QString();
    }
    return {};
}

void AppScopeWatcher::watchScope(const QString& name)
{
    // cgroup.events is modified when the scope gets or loses its processes.
    const QString events = m_slice + QLatin1Char('/') + name + QStringLiteral("/cgroup.events");
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(events).constData(), IN_MODIFY);
    if (wd >= 0)
        m_scopeByWatch.insert(wd, name);
}

void AppScopeWatcher::readEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    QStringList started;
    while (true) {
        const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            // Stepping on before the event is handled lets each continue below reach the next one.
            at += ssize_t(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                // Events were lost: a sweep of everything covers them.
                started << QString();
                continue;
            }
            if (ev->wd == m_sliceWatch && (ev->mask & IN_CREATE) && ev->len > 0) {
                const QString name = QFile::decodeName(ev->name);
                if (!isAppScope(name))
                    continue;
                watchScope(name);
                started << name;
            } else if (ev->mask & IN_IGNORED) {
                // The kernel has dropped this watch, as it does when the file goes away, so its
                // number must no longer name a scope.
                m_scopeByWatch.remove(ev->wd);
            } else if (ev->mask & IN_MODIFY) {
                const QString name = m_scopeByWatch.value(ev->wd);
                if (!name.isEmpty())
                    started << name;
            }
        }
    }
    // A scope created and filled in one batch is announced once, after the queue is drained.
    started.removeDuplicates();
    for (const QString& name : std::as_const(started))
        emit scopeStarted(name);
}

} // namespace platform
