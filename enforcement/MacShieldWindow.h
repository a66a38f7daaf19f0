#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickView>

class QQmlEngine;

#include <functional>

namespace enforcement {

class MacShieldView;

// A frameless, always-on-top window covering one screen with the shield.
class MacShieldWindow : public QQuickView {
    Q_OBJECT
public:
    // Shows `view`, which outlives the window and may be shown by the
    // windows on the other screens too, in `engine` (which they share; made
    // ready with prepareEngine).
    MacShieldWindow(QScreen* screen, MacShieldView* view, QQmlEngine* engine);
    // With a view of its own.
    MacShieldWindow(QScreen* screen, const QString& appName, const QImage& appIcon, const QString& subtitle,
        std::function<void()> onClose);

    MacShieldView* view() const { return m_view; }
    // The screen the window covers, though the desktop may have moved it
    // elsewhere meanwhile.
    QScreen* homeScreen() const { return m_home; }
    // Shows the window over everything on its screen and raises it again.
    void bringToFront();
    // Hides and deletes the window.
    void dismiss();
    // Maps the window again, full screen on its screen (the desktop closed
    // it, moved it away or took it out of full screen), on Wayland only. A
    // window shown less than a moment ago is left to settle: false then.
    bool showAnew();
    // Lets `engine` load shields of `view`.
    static void prepareEngine(QQmlEngine* engine, MacShieldView* view);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The desktop's close request (a window menu, a compositor's kill) is
    // refused: a shield goes only with its block or the user's close button.
    void closeEvent(QCloseEvent* event) override;

private:
    void load(QScreen* screen);
    void markAboveAndSticky();
    void bringToFrontOnWayland();
    // Hides the window and maps it again, full screen on its home screen.
    void mapAnew();
    MacShieldView* m_view;
    QPointer<QScreen> m_home;
    QElapsedTimer m_shownAnew;
};

} // namespace enforcement
