#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace enforcement {

// What the shield over a blocked application shows: who was blocked, why
// and until when, the streak and the user's reason. Recomputed every second;
// the QML file only lays it out.
class MacShieldView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString appIconSource READ appIconSource CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString detailText READ detailText CONSTANT)
    Q_PROPERTY(QString closeButtonText READ closeButtonText CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY tick)
    Q_PROPERTY(QString daysText READ daysText NOTIFY tick)
    Q_PROPERTY(QString houseImage READ houseImage NOTIFY tick)
    Q_PROPERTY(QString personalWhy READ personalWhyText NOTIFY tick)
    Q_PROPERTY(bool winterEnabled READ winterEnabled NOTIFY tick)
public:
    static inline const QString kShownDaysKey = QStringLiteral("mac.shield.cachedShownDays.v1");
    static inline const QString kPersonalWhyKey = QStringLiteral("mac.shield.cachedPersonalWhy.v1");
    static inline const QString kLocalReasonKey = QStringLiteral("mac.local.personalReason");

    // Side of the icon on the shield, and of the image made for it (twice as
    // many pixels, so it stays sharp on high-density screens).
    static constexpr int kIconSide = 62;
    static constexpr int kIconPixels = 2 * kIconSide;
    static inline const QString kIconProvider = QStringLiteral("shieldicon");

    // `appIcon` as found; the shield shows it faded to grey with rounded corners.
    MacShieldView(QString appName, const QImage& appIcon, QString subtitle, std::function<void()> onClose,
        QObject* parent = nullptr);

    QString appName() const { return m_appName; }
    // The icon as the shield draws it (before its opacity); null when there is none.
    QImage appIcon() const { return m_appIcon; }
    // Where QML finds that image: the window serves it under kIconProvider.
    // Empty when there is no icon (the shield shows its placeholder).
    QString appIconSource() const { return m_appIconSource; }
    QString subtitle() const { return m_subtitle; }
    QString titleText() const { return m_appName + QStringLiteral(" is blocked"); }
    QString detailText() const { return m_appName + QLatin1Char(' ') + m_subtitle + QLatin1Char('.'); }
    QString closeButtonText() const { return QStringLiteral("Close ") + m_appName + QStringLiteral(" & stay focused"); }
    // The close button's text as it fits `width` in `font`: whole when it
    // fits, otherwise with the application's name shortened in its middle.
    Q_INVOKABLE QString closeButtonTextFitting(const QFont& font, qreal width) const;

    QString statusLine() const { return statusLine(now()); }
    QString statusLine(const QDateTime& now) const;
    int shownDays() const;
    QString daysText() const;
    QString houseImage() const;
    QString personalWhyText() const { return cachedPersonalWhy().value_or(QString()); }
    bool winterEnabled() const;

    Q_INVOKABLE void close();

    static void cacheShieldInfo(std::optional<int> days, std::optional<QString> personalWhy);
    static std::optional<QString> cachedPersonalWhy();

    // The icon a desktop entry names with Icon= (an absolute path, or a name
    // looked up in the icon theme, then in hicolor and pixmaps under the data
    // folders); null when the entry names none or none can be read. Needs a
    // GUI application.
    static QImage iconForDesktopEntry(const QString& desktopFile);
    // Fitted into the icon square, 65 % of the way to grey, rounded corners.
    static QImage shieldIcon(const QImage& icon);

signals:
    void tick();

private:
    static QDateTime now();

    QString m_appName;
    QImage m_appIcon;
    QString m_appIconSource;
    QString m_subtitle;
    std::function<void()> m_onClose;
    QTimer m_timer;
};

} // namespace enforcement
