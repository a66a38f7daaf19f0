#pragma once

#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>

class QQmlEngine;

// image://appicon/<desktop-id>: the application's own icon (its entry's
// Icon=, a path or a theme name) at the asked size, our placeholder when it
// has none or it cannot be read.
class AppIconProvider : public QQuickImageProvider {
public:
    static inline const QString kProviderId = QStringLiteral("appicon");

    AppIconProvider();
    // Adds the provider to `engine` unless it has one already; every engine
    // that shows application icons calls this once.
    static void installOn(QQmlEngine* engine);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The placeholder at `pixels` square.
    static QImage placeholder(int pixels);

private:
    QMutex m_lock;
    QHash<QString, QImage> m_cache;
};
