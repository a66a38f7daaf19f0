#pragma once

#include <QQuickImageProvider>

namespace app {

// Serves the program's icon to QML as image://appicon/<any>.
class AppIconProvider : public QQuickImageProvider {
public:
    AppIconProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace app
