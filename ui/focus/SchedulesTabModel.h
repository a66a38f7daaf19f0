#pragma once

#include "FocusCardModel.h"

#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

struct MacSchedule;
class QDateTime;

// View model of the Schedules tab: the stored schedules in store order, which
// of them block right now and until when, and the tab's four actions.
class SchedulesTabModel : public FocusCardModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit SchedulesTabModel(QObject* parent = nullptr);

    bool isEmpty() const { return m_rows.isEmpty(); }
    // {id, name, icon, running, locked, hoursLine, appsText, apps}
    QVariantList rows() const { return m_rows; }

    // Blocks at `now`: has apps and is inside its hours or held past them.
    static bool isRunning(const MacSchedule& schedule, const QDateTime& now);
    // "10pm – 7am · Every day", and while running "… · until 5:00 pm".
    static QString hoursLine(const MacSchedule& schedule, const QDateTime& now);
    // "No apps selected", "A", "A, B", "A, B +8".
    static QString appsText(const QStringList& names);

    Q_INVOKABLE void openPresets();
    Q_INVOKABLE void openNew();
    Q_INVOKABLE void edit(const QString& scheduleId);
    Q_INVOKABLE void remove(const QString& scheduleId);
    void refresh() override;

private:
    QVariantList m_rows;
};
