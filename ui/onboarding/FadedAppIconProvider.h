#pragma once

#include <QQuickImageProvider>

class QQmlEngine;

// image://fadedappicon/<desktop-id>: the application's icon mostly drained
// of colour, as a blocked app looks in the protection preview.
class FadedAppIconProvider : public QQuickImageProvider {
public:
    static inline const QString kProviderId = QStringLiteral("fadedappicon");
    static constexpr double kGrayscaleAmount = 0.65;

    FadedAppIconProvider();
    static void installOn(QQmlEngine* engine);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // `image` blended `amount` of the way to its own luminance.
    static QImage desaturated(const QImage& image, double amount);
};
