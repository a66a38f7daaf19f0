#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// Reads and writes the typed fields of a stored record in one of its two
// forms: a cloud document (dates are database timestamps) or the local JSON
// copy (dates are seconds since 2001-01-01 UTC). A required field that is
// missing, or any field holding a value of the wrong type, makes the read
// fail; an optional field that is missing or null reads as absent.
class RecordFields {
public:
    enum class Form { Document, LocalJson };

    RecordFields(const QVariantMap& map, Form form);

    bool read(const char* key, QString& out) const;
    bool read(const char* key, std::optional<QString>& out) const;
    bool read(const char* key, qint64& out) const;
    bool read(const char* key, std::optional<qint64>& out) const;
    bool read(const char* key, bool& out) const;
    bool read(const char* key, std::optional<bool>& out) const;
    bool read(const char* key, std::optional<double>& out) const;
    bool read(const char* key, QDateTime& out) const;
    bool read(const char* key, std::optional<QDateTime>& out) const;
    bool read(const char* key, std::optional<QStringList>& out) const;
    bool read(const char* key, std::optional<QList<qint64>>& out) const;
    // A list of maps, each handed to `element` (which fails the read by
    // returning false).
    bool readMaps(const char* key, bool required, const std::function<bool(const QVariantMap&)>& element) const;
    // The raw value: nothing when missing or null.
    std::optional<QVariant> raw(const char* key) const;

    // Values as they are written in `form`.
    static QVariant dateValue(const QDateTime& date, Form form);
    static QVariant wholeValue(qint64 n) { return QVariant(n); }

    // One value checked and converted: nothing when it holds another type.
    static std::optional<QDateTime> toDate(const QVariant& value, Form form);
    static std::optional<qint64> toWhole(const QVariant& value);
    static std::optional<double> toDecimal(const QVariant& value);
    static std::optional<QString> toText(const QVariant& value);
    static std::optional<bool> toBool(const QVariant& value);
    // A list whose every element is text.
    static std::optional<QStringList> toTextList(const QVariant& value);

    // The local JSON copy as a map and back (numbers keep their kind).
    static QVariantMap mapFromJson(const QByteArray& json, bool* ok);
    static QByteArray jsonFromMap(const QVariantMap& map);

private:
    template <typename T, typename Convert>
    bool readOptional(const char* key, std::optional<T>& out, Convert convert) const;

    const QVariantMap& m_map;
    Form m_form;
};
