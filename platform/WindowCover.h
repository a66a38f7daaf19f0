#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWindow;
struct xcb_connection_t;

namespace platform {

// Whether one of our top-level windows is hidden whole behind other windows,
// as the window system tells it. Qt reports a covered window as exposed, so
// without this a window left behind a maximised browser would draw all day.
// On X11 the server tells each window when it becomes fully obscured (only
// without a compositor: a composited window always counts as seen, which is
// the safe side). Elsewhere no window is ever reported covered.
class WindowCover : public QObject {
    Q_OBJECT
public:
    static WindowCover& shared();

    // Starts following `window` once it has its native window; repeated
    // calls are free.
    void watch(QWindow* window);
    bool isFullyCovered(const QWindow* window) const;

signals:
    void coverChanged(QWindow* window);

private:
    WindowCover();
    ~WindowCover() override;
    bool connectToX();
    void readEvents();

    // Our own connection: event masks belong to a client, so selecting
    // visibility here leaves the masks Qt set on its windows alone.
    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    bool m_triedX = false;
    struct Watched {
        QPointer<QWindow> window;
        bool covered = false;
    };
    QHash<quint32, Watched> m_windows; // by native window id
};

} // namespace platform
