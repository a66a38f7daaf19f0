#pragma once

#include "account/cloud/CloudResult.h"

#include <QJsonObject>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace cloud {

// Field values in the document database's JSON value form
// ({"stringValue": ...}, {"integerValue": "5"}, {"mapValue": {"fields": ...}}).
// The REST client speaks it on the wire and the embedded backend stores it,
// so both keep exactly the same value types.
//
// In memory a value is one of: null (std::nullptr_t), bool, qint64, double,
// QString, QByteArray (bytes), Timestamp, QVariantList, QVariantMap.
// Encoding also takes the usual Qt spellings of these (int, QDateTime,
// QStringList, QVariantHash, ...).
class DocumentValueCodec {
public:
    static CloudResult<QJsonObject> encode(const QVariant& value);
    static CloudResult<QJsonObject> encodeFields(const QVariantMap& fields);

    // Nothing for a value that is not in the value form: a malformed answer.
    static std::optional<QVariant> decode(const QJsonValue& value);
    static std::optional<QVariantMap> decodeFields(const QJsonValue& fields);

    // The in-memory form of a value: decode(encode(value)).
    static CloudResult<QVariant> normalize(const QVariant& value);
    // Value equality as the database sees it (used by array union).
    static bool equal(const QVariant& a, const QVariant& b);
};

} // namespace cloud
