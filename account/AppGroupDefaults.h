#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The settings shared through the app-group container (for widgets and the
// shield): a small JSON file, "defaults.json", in that folder. A date is kept
// as {"date": seconds since 2001-01-01 UTC} so it stays a date, not a number.
// Each change is written at once and atomically.
class AppGroupDefaults {
public:
    // Nothing when the container folder cannot be made.
    static std::optional<AppGroupDefaults> open();
    static QString filePath();

    std::optional<QDateTime> dateForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;

    bool setDate(const QString& key, const QDateTime& value);
    bool setString(const QString& key, const QString& value);
    bool removeObject(const QString& key);

private:
    explicit AppGroupDefaults(QJsonObject values);
    bool save();

    QJsonObject m_values;
};
