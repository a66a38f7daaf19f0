#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// A dictionary of property-list values (text, Booleans, whole and decimal
// numbers, dates, lists) kept as one data value in the settings store. JSON
// alone would turn a date into a number and 2.0 into 2, so dates and decimals
// carry a one-key tag: {"$date": seconds since 2001-01-01 UTC}, {"$double": x}.
class StoredDictionary {
public:
    static QByteArray encode(const QVariantMap& dictionary);
    static std::optional<QVariantMap> decode(const QByteArray& data);

    // The dictionary stored under `key`; nothing when there is none. A value
    // that is not a dictionary is kept aside (and so counts as none).
    static std::optional<QVariantMap> read(const QString& key);
    // Whether a dictionary is stored under `key`; looks without changing anything.
    static bool contains(const QString& key);
    static void write(const QString& key, const QVariantMap& dictionary);
};
