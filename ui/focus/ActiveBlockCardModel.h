#pragma once

#include "FocusCardModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// View model of the Focus tab's card of what blocks right now: title, time
// left, what is blocked, why, and the running schedules and quick blocks with
// their Edit, "+ Apps" and Extend actions. One snapshot at the screen's clock.
class ActiveBlockCardModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(bool untilOff READ untilOff NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool hasDetails READ hasDetails NOTIFY changed)
    Q_PROPERTY(QVariantList blockedApps READ blockedApps NOTIFY changed)
    Q_PROPERTY(QVariantList scheduleRows READ scheduleRows NOTIFY changed)
    Q_PROPERTY(QVariantList quickBlockRows READ quickBlockRows NOTIFY changed)
    Q_PROPERTY(QVariantList extendOptions READ extendOptions CONSTANT)
public:
    explicit ActiveBlockCardModel(QObject* parent = nullptr);

    bool visible() const { return m_snapshot.visible; }
    QString title() const { return m_snapshot.title; }
    QString endText() const { return m_snapshot.endText; }
    bool untilOff() const { return m_snapshot.untilOff; }
    QString summary() const { return m_snapshot.summary; }
    QString status() const { return m_snapshot.status; }
    bool hasDetails() const { return m_snapshot.hasDetails; }
    QVariantList blockedApps() const { return m_snapshot.blockedApps; }
    QVariantList scheduleRows() const { return m_snapshot.scheduleRows; }
    QVariantList quickBlockRows() const { return m_snapshot.quickBlockRows; }
    // The Extend choices: {id: minutes, label}; the first is the one marked.
    static QVariantList extendOptions();

    // Extends the quick block to now + minutes; the answer goes to the hint.
    Q_INVOKABLE void extend(const QString& sessionId, int minutes);

    void refresh() override;

private:
    struct Snapshot {
        bool visible = false;
        QString title;
        QString endText;
        bool untilOff = false;
        QString summary;
        QString status;
        bool hasDetails = false;
        QVariantList blockedApps;
        QVariantList scheduleRows;
        QVariantList quickBlockRows;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot compute() const;

    Snapshot m_snapshot;
};
