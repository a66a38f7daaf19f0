#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace app {

// Whether a press of the tray's "Show panel" (or a click on the icon) should
// close the panel or open it. The panel closes itself when it loses the
// keyboard, and opening the tray menu, or clicking the icon, takes the
// keyboard first: by the time the press arrives the panel is already gone.
// So what counts is whether it was open when the menu began to open, or a
// moment before the press.
class PanelToggle : public QObject {
    Q_OBJECT
public:
    // A panel hidden this recently still counts as open.
    static constexpr qint64 kRecentMs = 500;

    explicit PanelToggle(QObject* parent = nullptr);

    // The panel to follow; it may be made later than the toggle.
    void watch(QWindow* panel);
    // The tray menu is about to show.
    void menuOpening();
    // Whether the press opens the panel (true) or closes it (false); a press
    // from the menu uses what menuOpening saw.
    bool pressOpens(bool fromMenu);

private:
    bool openOrJustClosed() const;

    QPointer<QWindow> m_panel;
    QElapsedTimer m_sinceHidden;
    bool m_openAtMenu = false;
};

} // namespace app
