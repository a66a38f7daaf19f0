/*
 * Reads typed values out of a record map without loose conversions. Each read() looks the key up
 * through raw() and passes the value to a strict converter, so callers can tell an absent field
 * from one of the wrong type. The form given at construction decides how dates are coded: cloud
 * timestamps in a document, otherwise a number of seconds. Static helpers cover the way back and
 * the step to and from JSON text.
 */
#include "RecordFields.h"

#include "account/cloud/Timestamp.h"
#include "platform/JsonDate.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

RecordFields::RecordFields(const QVariantMap& map, Form form)
    : m_map(map)
    , m_form(form)
{
}

// A key that holds null counts as absent, just like a missing key; JSON null arrives as a
// nullptr_t value.
std::optional<QVariant> RecordFields::raw(const char* key) const
{
    auto it = m_map.constFind(QLatin1String(key));
    if (it == m_map.constEnd() || it->isNull() || it->metaType() == QMetaType::fromType<std::nullptr_t>())
        return std::nullopt;
    return *it;
}

// Shared by the optional overloads. Absent gives true and an empty result, a convertible value
// gives true and the result, and a value that does not convert gives false. For a whole number, 5
// is read, but the text "5" fails.
template <typename T, typename Convert>
bool RecordFields::readOptional(const char* key, std::optional<T>& out, Convert convert) const
{
    // Cleared first so that a value from an earlier read cannot pass for this field's.
    out.reset();
    auto value = raw(key);
    if (!value)
        return true;
    out = convert(*value);
    return out.has_value();
}

namespace {

// Both list types occur: decoded JSON yields a QVariantList, while a map filled in code, as in
// PastStreak::toMap(), may hold a QStringList.
bool isList(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<QVariantList>() || v.metaType() == QMetaType::fromType<QStringList>();
}

} // namespace

std::optional<QString> RecordFields::toText(const QVariant& v)
{
    // The exact type is required because QVariant would otherwise turn the number 5 into the text
    // "5".
    if (v.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> RecordFields::toBool(const QVariant& v)
{
    // Numbers are refused, so 1 does not count as true.
    if (v.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return v.toBool();
}

std::optional<QStringList> RecordFields::toTextList(const QVariant& v)
{
    if (!isList(v))
        return std::nullopt;
    QStringList list;
    for (const QVariant& element : v.toList()) {
        auto text = toText(element);
        // One element that is not text rejects the whole list instead of being skipped; an empty
        // list is valid.
        if (!text)
            return std::nullopt;
        list.append(*text);
    }
    return list;
}

std::optional<qint64> RecordFields::toWhole(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // A larger unsigned value would turn negative in the signed result.
        if (v.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v.toULongLong());
    case QMetaType::Double: {
        // JSON has one kind of number; a whole number may arrive as 5.0.
        const double d = v.toDouble();
        // So 5.0 becomes 5, while 5.5, infinity and NaN are refused. The limit lies just below the
        // largest qint64, about 9.22e18, because converting a double beyond that range is
        // undefined in C++.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    default:
        return std::nullopt;
    }
}

// Whole numbers are accepted too, since a decimal such as 3.0 may be stored as 3.
std::optional<double> RecordFields::toDecimal(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> RecordFields::toDate(const QVariant& v, Form form)
{
    // A document date may be a cloud timestamp or a valid QDateTime, but never a number; the other
    // form takes only a finite number.
    if (form == Form::Document) {
        if (v.metaType() == QMetaType::fromType<cloud::Timestamp>())
            return v.value<cloud::Timestamp>().toDateTime();
        if (v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().isValid())
            return v.toDateTime();
        return std::nullopt;
    }
    auto seconds = toDecimal(v);
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return platform::JsonDate::fromReferenceSeconds(*seconds);
}

// The counterpart of toDate(): what it writes in one form must be read back in the same form.
QVariant RecordFields::dateValue(const QDateTime& date, Form form)
{
    if (form == Form::Document)
        return QVariant::fromValue(cloud::Timestamp::fromDateTime(date));
    return QVariant(platform::JsonDate::toReferenceSeconds(date));
}

// This and the other overloads with a plain output are for required fields: they call the optional
// overload, also fail when the field is absent, and leave the output unchanged on failure.
bool RecordFields::read(const char* key, QString& out) const
{
    std::optional<QString> v;
    if (!read(key, v) || !v)
        return false;
    out = *v;
    return true;
}

bool RecordFields::read(const char* key, std::optional<QString>& out) const { return readOptional(key, out, toText); }

bool RecordFields::read(const char* key, qint64& out) const
{
    std::optional<qint64> v;
    if (!read(key, v) || !v)
        return false;
    out = *v;
    return true;
}

bool RecordFields::read(const char* key, std::optional<qint64>& out) const { return readOptional(key, out, toWhole); }

bool RecordFields::read(const char* key, bool& out) const
{
    std::optional<bool> v;
    if (!read(key, v) || !v)
        return false;
    out = *v;
    return true;
}

bool RecordFields::read(const char* key, std::optional<bool>& out) const { return readOptional(key, out, toBool); }

bool RecordFields::read(const char* key, std::optional<double>& out) const { return readOptional(key, out, toDecimal); }

bool RecordFields::read(const char* key, QDateTime& out) const
{
    std::optional<QDateTime> v;
    if (!read(key, v) || !v)
        return false;
    out = *v;
    return true;
}

bool RecordFields::read(const char* key, std::optional<QDateTime>& out) const
{
    // The lambda supplies the form, which the converter needs as a second argument.
    return readOptional(key, out, [this](const QVariant& v) { return toDate(v, m_form); });
}

bool RecordFields::read(const char* key, std::optional<QStringList>& out) const
{
    return readOptional(key, out, toTextList);
}

bool RecordFields::read(const char* key, std::optional<QList<qint64>>& out) const
{
    return readOptional(key, out, [](const QVariant& v) -> std::optional<QList<qint64>> {
        if (!isList(v))
            return std::nullopt;
        QList<qint64> list;
        for (const QVariant& element : v.toList()) {
            // The elements follow the rules of toWhole(), so a list with 1 and 2.0 is read as 1
            // and 2, while 2.5 rejects it all.
            auto n = toWhole(element);
            if (!n)
                return std::nullopt;
            list.append(*n);
        }
        return list;
    });
}

// Hands the maps of a list to the callback in order and stops at the first one that is not a map
// or that the callback rejects. Earlier elements have been handed over by then, so a caller that
// collects them must discard its results on false.
bool RecordFields::readMaps(
    const char* key, bool required, const std::function<bool(const QVariantMap&)>& element) const
{
    auto value = raw(key);
    if (!value)
        return !required;
    if (!isList(*value))
        return false;
    for (const QVariant& v : value->toList()) {
        if (v.metaType() != QMetaType::fromType<QVariantMap>() || !element(v.toMap()))
            return false;
    }
    return true;
}

// The flag must not be null, as it is written without a check. It is also the only way to tell a
// failure from "{}", since both return an empty map; valid JSON that is not an object, such as
// "[1]", counts as a failure.
QVariantMap RecordFields::mapFromJson(const QByteArray& json, bool* ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    return *ok ? doc.object().toVariantMap() : QVariantMap();
}

// JSON has no timestamp type, so dates belong in this map as the seconds that dateValue() gives
// outside the document form.
QByteArray RecordFields::jsonFromMap(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}
