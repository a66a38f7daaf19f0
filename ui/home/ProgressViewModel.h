#pragma once

#include "ProgressCalendarModel.h"

#include "AppStateLink.h"

#include "account/User.h"
#include "engine/BlocklistApp.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MacAppState;

// View model of the progress screen: the streak header, the month calendar
// and today's most-used applications. It reads only, and refreshes every 30
// seconds and whenever the blocklist, the usage, the account or the note
// publishes a change.
class ProgressViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appState READ appStateObject WRITE setAppStateObject NOTIFY appStateChanged)
    Q_PROPERTY(int streakDays READ streakDays NOTIFY refreshed)
    Q_PROPERTY(QString houseName READ houseName NOTIFY refreshed)
    Q_PROPERTY(QString houseImage READ houseImage NOTIFY refreshed)
    Q_PROPERTY(int houseStage READ houseStage NOTIFY refreshed)
    Q_PROPERTY(QString quote READ quote NOTIFY refreshed)
    Q_PROPERTY(QVariantList usageRows READ usageRowsList NOTIFY refreshed)
    Q_PROPERTY(ProgressCalendarModel* calendar READ calendar CONSTANT)
public:
    static constexpr int kRefreshMsecs = 30'000;
    static constexpr int kTopRows = 3;

    struct UsageEntry {
        QString bundleID;
        QString name;
        double seconds = 0;
    };
    struct UsageRow {
        QString bundleID;
        QString name;
        double seconds = 0;
        double ratio = 0;
        bool isBlocked = false;
    };

    explicit ProgressViewModel(QObject* parent = nullptr);
    ~ProgressViewModel() override;

    QObject* appStateObject() const;
    void setAppStateObject(QObject* state);
    void setAppState(MacAppState* state);

    std::optional<User> currentUser() const;
    int streakDays() const;
    QString houseName() const;
    QString houseImage() const;
    int houseStage() const;
    QString quote() const;
    ProgressCalendarModel* calendar() const { return m_calendar; }

    // System processes dropped, the first three kept, each bar the share of
    // the longest; "blocked" means in the blocklist, exactly as written.
    static QList<UsageRow> topUsageRows(const QList<UsageEntry>& entries, const QSet<QString>& blocklistIDs);
    // 0m … 59m under an hour, then "2h 5m"; never rounded up.
    static QString usageTimeText(double seconds);
    // 32 up to a width of 900, growing evenly to 64 at 1600.
    Q_INVOKABLE static double horizontalMargin(double width);
    // The application whose icon a row shows; none draws the placeholder.
    static std::optional<BlocklistApp> resolvedApp(const QString& bundleID, const QString& name);

    QList<UsageRow> usageRows() const;
    QVariantList usageRowsList() const;

    Q_INVOKABLE void refresh();

signals:
    void appStateChanged();
    void refreshed();

private:
    AppStateLink m_appState;
    ProgressCalendarModel* m_calendar;
    QDateTime m_now;
    QTimer m_timer;
};
