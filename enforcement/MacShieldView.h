#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace enforcement {

// The icon a shield shows, read by the image providers of its windows from
// whichever thread loads images.
class SharedShieldIcon {
public:
    QImage image() const
    {
        QMutexLocker lock(&m_mutex);
        return m_image;
    }
    void set(const QImage& icon)
    {
        QMutexLocker lock(&m_mutex);
        m_image = icon;
    }

private:
    mutable QMutex m_mutex;
    QImage m_image;
};

// What the shield over a blocked application shows: who was blocked, why
// and until when, the streak and the user's reason. One object serves the
// shield on every output, so they all follow its one clock; the QML file
// only lays it out.
class MacShieldView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appName READ appName NOTIFY appChanged)
    Q_PROPERTY(QString appIconSource READ appIconSource NOTIFY appChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY appChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY appChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY appChanged)
    Q_PROPERTY(QString closeButtonText READ closeButtonText NOTIFY appChanged)
    Q_PROPERTY(QString statusLine READ shownStatusLine NOTIFY tick)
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

    // Shows another blocked application. `blockedId` names it to the engine,
    // so the countdown is that application's own; empty, the end of all app
    // blocking is counted down.
    void showApp(QString appName, const QImage& appIcon, QString subtitle, QString blockedId = {});
    QString blockedId() const { return m_blockedId; }

    QString appName() const { return m_appName; }
    // The icon as the shield draws it (before its opacity); null when there is none.
    QImage appIcon() const { return m_appIcon; }
    // Where QML finds that image: the window serves it under kIconProvider.
    // Empty when there is no icon (the shield shows its placeholder).
    QString appIconSource() const { return m_appIconSource; }
    // The shown icon as the windows' image providers read it.
    std::shared_ptr<const SharedShieldIcon> sharedIcon() const { return m_sharedIcon; }
    QString subtitle() const { return m_subtitle; }
    QString titleText() const { return m_appName + QStringLiteral(" is blocked"); }
    QString detailText() const { return m_appName + QLatin1Char(' ') + m_subtitle + QLatin1Char('.'); }
    QString closeButtonText() const { return closeButtonText(m_appName); }
    static QString closeButtonText(const QString& appName)
    {
        return QStringLiteral("Close ") + appName + QStringLiteral(" & stay focused");
    }
    // The close button's text for `appName` as it fits `width` in `font`:
    // whole when it fits, otherwise with the name shortened in its middle.
    // The name is passed in so a binding follows the application shown.
    Q_INVOKABLE QString closeButtonTextFitting(const QString& appName, const QFont& font, qreal width) const;

    QString statusLine() const { return statusLine(now()); }
    QString statusLine(const QDateTime& now) const;
    // How long the shown status line stays as it is at `now`: until just
    // after the countdown's next whole second, else the clock's next second.
    int msUntilNextChange(const QDateTime& now) const;
    // The status line as last announced by tick().
    QString shownStatusLine() const { return m_shownStatusLine; }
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
    // The status line or another value read each moment changed.
    void tick();
    void appChanged();

private:
    static QDateTime now();
    // When the shown application's block ends, else all app blocking's.
    std::optional<QDateTime> blockEnd(const QDateTime& now) const;
    // The end counted down to the second, when there is one.
    std::optional<QDateTime> countdownEnd(const QDateTime& now) const;
    void poll();

    QString m_appName;
    QImage m_appIcon;
    QString m_appIconSource;
    QString m_subtitle;
    QString m_blockedId;
    std::function<void()> m_onClose;
    std::shared_ptr<SharedShieldIcon> m_sharedIcon;
    QString m_shownStatusLine;
    QString m_shownMoment;
    QTimer m_timer;
};

} // namespace enforcement
