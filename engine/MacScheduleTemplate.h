#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// A ready-made schedule the user can start from.
struct MacScheduleTemplate {
    QUuid id;
    QString name;
    QString emoji;
    QString icon3D;
    std::optional<QString> systemImage;
    QString subtitle;
    int startHour = 0;
    int endHour = 0;
    QSet<int> days;

    // The fixed catalogue, built once per process (ids stay stable until exit).
    static const QList<MacScheduleTemplate>& all();
};

// The icon image shown beside a schedule, picked from words in its name.
QString scheduleIconName(const QString& name);
