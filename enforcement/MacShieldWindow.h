#pragma once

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
    // Shows the window over everything on its screen and raises it again.
    void bringToFront();
    // Hides and deletes the window.
    void dismiss();
    // Lets `engine` load shields of `view`.
    static void prepareEngine(QQmlEngine* engine, MacShieldView* view);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load(QScreen* screen);
    void markAboveAndSticky();
    void bringToFrontOnWayland();
    MacShieldView* m_view;
};

} // namespace enforcement
