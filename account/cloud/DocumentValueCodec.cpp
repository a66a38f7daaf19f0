/*
 * Converts between QVariant values and the database's JSON form, in which each value is an object
 * whose single key names its type, such as integerValue. Encoding and decoding are recursive, each
 * passing a depth that grows by one for every list or map entered and stops at kMaxDepth. A
 * failure at any level ends the whole conversion, so no partial result is returned. Encoding
 * explains a failure with an InvalidArgument error, while decoding just gives nothing. The
 * normalizing and comparing methods are built on these two directions.
 */
#include "DocumentValueCodec.h"

#include "account/cloud/FieldValue.h"
#include "account/cloud/Timestamp.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace cloud {

namespace {

    // Deep enough for any real document, shallow enough that a hostile answer
    // cannot exhaust the stack.
    constexpr int kMaxDepth = 64;

    CloudError invalid(const QString& what) { return CloudError::database(CloudError::InvalidArgument, what); }

    // Encodes one value and, through itself, what it holds. The outermost value has depth 0, so
    // depth 64 is still accepted and 65 is refused.
    CloudResult<QJsonObject> encodeAt(const QVariant& value, int depth)
    {
        if (depth > kMaxDepth)
            return invalid(QStringLiteral("Field values are nested too deeply."));
        // Tested before the type and at every level, so a special field value is refused as a map
        // entry as well as in a list.
        if (FieldValue::from(value))
            return invalid(
                QStringLiteral("A special field value can only stand for a whole field, not inside a list."));
        const QMetaType type = value.metaType();
        switch (type.id()) {
        // Only a variant holding nullptr becomes a null; an unset variant has no valid type and
        // ends in the default case as an error.
        case QMetaType::Nullptr:
            return QJsonObject { { "nullValue", QJsonValue::Null } };
        case QMetaType::Bool:
            return QJsonObject { { "booleanValue", value.toBool() } };
        // Whole numbers are sent as text, because a JSON number read as a double would lose digits
        // in large values.
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::SChar:
            return QJsonObject { { "integerValue", QString::number(value.toLongLong()) } };
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UChar: {
            const qulonglong u = value.toULongLong();
            // The wire type is signed: 9223372036854775807 passes, one more is refused instead of
            // turning negative.
            if (u > qulonglong(std::numeric_limits<qint64>::max()))
                return invalid(QStringLiteral("Whole numbers must fit in 64 signed bits."));
            return QJsonObject { { "integerValue", QString::number(u) } };
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // JSON has no notation for NaN or the infinities, so they travel as texts that
            // decodeAt recognises.
            if (std::isnan(d))
                return QJsonObject { { "doubleValue", QStringLiteral("NaN") } };
            if (std::isinf(d))
                return QJsonObject { { "doubleValue",
                    d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity") } };
            return QJsonObject { { "doubleValue", d } };
        }
        case QMetaType::QString:
            return QJsonObject { { "stringValue", value.toString() } };
        case QMetaType::QByteArray:
            return QJsonObject { { "bytesValue", QString::fromLatin1(value.toByteArray().toBase64()) } };
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            // Refused before the conversion, so an invalid date is never turned into some
            // timestamp.
            if (!date.isValid())
                return invalid(QStringLiteral("A date field holds an invalid date."));
            return QJsonObject { { "timestampValue", Timestamp::fromDateTime(date).toRfc3339() } };
        }
        // Strings need no further checks, so they are wrapped here directly without a recursive
        // call.
        case QMetaType::QStringList: {
            QJsonArray values;
            for (const QString& s : value.toStringList())
                values.append(QJsonObject { { "stringValue", s } });
            return QJsonObject { { "arrayValue", QJsonObject { { "values", values } } } };
        }
        case QMetaType::QVariantList: {
            QJsonArray values;
            for (const QVariant& element : value.toList()) {
                // Only direct nesting is refused: a list may hold a map that in turn holds a list.
                if (element.metaType() == QMetaType::fromType<QVariantList>()
                    || element.metaType() == QMetaType::fromType<QStringList>())
                    return invalid(QStringLiteral("A list cannot directly hold another list."));
                auto encoded = encodeAt(element, depth + 1);
                if (!encoded)
                    return encoded.error();
                values.append(encoded.value());
            }
            return QJsonObject { { "arrayValue", QJsonObject { { "values", values } } } };
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            QJsonObject fields;
            // A hash is copied into a map first, so one loop serves both container types.
            const QVariantMap map = type.id() == QMetaType::QVariantMap ? value.toMap() : [&] {
                QVariantMap m;
                const QVariantHash h = value.toHash();
                for (auto it = h.begin(); it != h.end(); ++it)
                    m.insert(it.key(), it.value());
                return m;
            }();
            for (auto it = map.begin(); it != map.end(); ++it) {
                if (it.key().isEmpty())
                    return invalid(QStringLiteral("Field names cannot be empty."));
                // The depth grows here as it does for list elements, so mixed nesting of maps and
                // lists counts against the same limit.
                auto encoded = encodeAt(it.value(), depth + 1);
                if (!encoded)
                    return encoded.error();
                fields.insert(it.key(), encoded.value());
            }
            return QJsonObject { { "mapValue", QJsonObject { { "fields", fields } } } };
        }
        default:
            // The meta-type id of Timestamp is assigned at run time, so it cannot be a case label
            // and is compared here.
            if (type == QMetaType::fromType<Timestamp>())
                return QJsonObject { { "timestampValue", value.value<Timestamp>().toRfc3339() } };
            return invalid(QStringLiteral("Unsupported field value of type %1.")
                               .arg(QString::fromLatin1(type.isValid() ? type.name() : "invalid")));
        }
    }

    // Declared ahead because decodeAt and decodeFieldsAt call each other.
    std::optional<QVariantMap> decodeFieldsAt(const QJsonValue& fields, int depth);

    // Decodes one typed value. An unknown type key or a content of the wrong JSON type gives
    // nothing, not a default value.
    std::optional<QVariant> decodeAt(const QJsonValue& json, int depth)
    {
        if (depth > kMaxDepth || !json.isObject())
            return std::nullopt;
        const QJsonObject o = json.toObject();
        // Exactly one key is allowed, so the first entry read below is the only one and the type
        // is never ambiguous.
        if (o.size() != 1)
            return std::nullopt;
        const QString kind = o.begin().key();
        const QJsonValue v = o.begin().value();
        // Both a JSON null and the text NULL_VALUE are accepted.
        if (kind == QLatin1String("nullValue"))
            return v.isNull() || v.toString() == QLatin1String("NULL_VALUE")
                ? std::optional(QVariant::fromValue(nullptr))
                : std::nullopt;
        if (kind == QLatin1String("booleanValue"))
            return v.isBool() ? std::optional(QVariant(v.toBool())) : std::nullopt;
        // Accepts the text form, which covers all 64 signed bits, and also a plain JSON number
        // within limits.
        if (kind == QLatin1String("integerValue")) {
            if (v.isString()) {
                bool ok = false;
                const qint64 n = v.toString().toLongLong(&ok);
                return ok ? std::optional(QVariant(n)) : std::nullopt;
            }
            if (v.isDouble()) {
                const double d = v.toDouble();
                // Up to 9007199254740992 a double holds every whole number exactly. So 5.0 becomes
                // 5, while 2.5 or anything larger than the limit is refused.
                if (d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
                    return std::nullopt;
                return QVariant(qint64(d));
            }
            return std::nullopt;
        }
        if (kind == QLatin1String("doubleValue")) {
            if (v.isDouble())
                return QVariant(v.toDouble());
            // toString gives an empty string for a value that isn't text, which matches none of
            // the three names and is refused.
            const QString s = v.toString();
            if (s == QLatin1String("NaN"))
                return QVariant(std::numeric_limits<double>::quiet_NaN());
            if (s == QLatin1String("Infinity"))
                return QVariant(std::numeric_limits<double>::infinity());
            if (s == QLatin1String("-Infinity"))
                return QVariant(-std::numeric_limits<double>::infinity());
            return std::nullopt;
        }
        // A reference becomes a plain string, so encoding it again gives a stringValue.
        if (kind == QLatin1String("stringValue") || kind == QLatin1String("referenceValue"))
            return v.isString() ? std::optional(QVariant(v.toString())) : std::nullopt;
        if (kind == QLatin1String("bytesValue")) {
            if (!v.isString())
                return std::nullopt;
            // Without this option Qt skips characters that are not base64 and would return altered
            // bytes; with it, malformed text is refused.
            auto decoded
                = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? std::optional(QVariant(*decoded)) : std::nullopt;
        }
        // Gives a Timestamp, not a QDateTime, even when the value was encoded from a QDateTime.
        if (kind == QLatin1String("timestampValue")) {
            auto ts = v.isString() ? Timestamp::fromRfc3339(v.toString()) : std::nullopt;
            return ts ? std::optional(QVariant::fromValue(*ts)) : std::nullopt;
        }
        // Becomes an ordinary map with two doubles, which would encode again as a mapValue. A
        // coordinate that is absent reads as 0.
        if (kind == QLatin1String("geoPointValue")) {
            const QJsonObject g = v.toObject();
            if (!v.isObject())
                return std::nullopt;
            return QVariant(QVariantMap {
                { "latitude", g.value("latitude").toDouble() }, { "longitude", g.value("longitude").toDouble() } });
        }
        if (kind == QLatin1String("arrayValue")) {
            if (!v.isObject())
                return std::nullopt;
            const QJsonValue values = v.toObject().value("values");
            QVariantList list;
            if (values.isUndefined())
                return QVariant(list); // an empty list is sent without "values"
            if (!values.isArray())
                return std::nullopt;
            for (const QJsonValue& element : values.toArray()) {
                // One element that cannot be decoded fails the whole list, so positions never
                // shift because of a dropped element.
                auto decoded = decodeAt(element, depth + 1);
                if (!decoded)
                    return std::nullopt;
                list.append(*decoded);
            }
            return QVariant(list);
        }
        if (kind == QLatin1String("mapValue")) {
            if (!v.isObject())
                return std::nullopt;
            const QJsonValue fields = v.toObject().value("fields");
            // A map value without a fields entry is an empty map; a fields entry that isn't an
            // object is refused by decodeFieldsAt.
            if (fields.isUndefined())
                return QVariant(QVariantMap());
            auto map = decodeFieldsAt(fields, depth + 1);
            return map ? std::optional(QVariant(*map)) : std::nullopt;
        }
        return std::nullopt;
    }

    // Decodes every field at the depth it is given; the step to the next level is made by the
    // caller. One bad field fails the whole map.
    std::optional<QVariantMap> decodeFieldsAt(const QJsonValue& fields, int depth)
    {
        if (!fields.isObject())
            return std::nullopt;
        QVariantMap map;
        const QJsonObject o = fields.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            auto decoded = decodeAt(it.value(), depth);
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return map;
    }

} // namespace

CloudResult<QJsonObject> DocumentValueCodec::encode(const QVariant& value) { return encodeAt(value, 0); }

// Encodes the fields as one map value, so they obey the same rules as nested maps, and then takes
// off the two outer layers. A field n holding 5 gives an object whose n is an integerValue of "5".
CloudResult<QJsonObject> DocumentValueCodec::encodeFields(const QVariantMap& fields)
{
    auto encoded = encodeAt(QVariant(fields), 0);
    if (!encoded)
        return encoded.error();
    // Both keys are present here, since a QVariantMap that encodes without error has this shape,
    // even when it is empty.
    return encoded->value("mapValue").toObject().value("fields").toObject();
}

std::optional<QVariant> DocumentValueCodec::decode(const QJsonValue& value) { return decodeAt(value, 0); }

// Fields start at depth 0 here but at 1 in encodeFields, so nothing that encodeFields accepts is
// too deep to be read back.
std::optional<QVariantMap> DocumentValueCodec::decodeFields(const QJsonValue& fields)
{
    return decodeFieldsAt(fields, 0);
}

// Sends a value through both directions, giving the form a read would have: an int becomes a
// qint64, a float a double, a QStringList a QVariantList and a QDateTime a Timestamp.
CloudResult<QVariant> DocumentValueCodec::normalize(const QVariant& value)
{
    auto encoded = encode(value);
    if (!encoded)
        return encoded.error();
    auto decoded = decode(encoded.value());
    if (!decoded)
        return invalid(QStringLiteral("Unsupported field value."));
    return *decoded;
}

// Compares the encoded texts, so an int 5 equals a qint64 5 but not a double 5.0, and NaN equals
// NaN. QJsonObject keeps its keys sorted, so the order of insertion doesn't matter.
bool DocumentValueCodec::equal(const QVariant& a, const QVariant& b)
{
    auto ea = encode(a), eb = encode(b);
    // A value that cannot be encoded equals nothing, not even itself.
    if (!ea || !eb)
        return false;
    return QJsonDocument(ea.value()).toJson(QJsonDocument::Compact)
        == QJsonDocument(eb.value()).toJson(QJsonDocument::Compact);
}

} // namespace cloud
