#pragma once

#include <QQuickView>

#include <functional>

namespace enforcement {

class MacShieldView;

// A frameless, always-on-top window covering one screen with the shield.
class MacShieldWindow : public QQuickView {
    Q_OBJECT
public:
    MacShieldWindow(QScreen* screen, const QString& appName, const QImage& appIcon, const QString& subtitle,
        std::function<void()> onClose);

    MacShieldView* view() const { return m_view; }
    // Shows the window over everything on its screen and raises it again.
    void bringToFront();
    // Hides and deletes the window.
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void markAboveAndSticky();
    void bringToFrontOnWayland();
    MacShieldView* m_view;
};

} // namespace enforcement
