/*
 * Turns a dictionary into compact JSON and back without losing the kinds of value that JSON cannot
 * express, and keeps the result in the settings store. Writing goes through encode and toJson,
 * reading through decode and fromJson. The two converters recurse through lists and maps and must
 * stay mirror images: a tag added to one needs its counterpart in the other. Reading can change
 * the store, since a value that does not decode is moved out of the way, while contains just
 * looks.
 */
#include "StoredDictionary.h"

#include "platform/JsonDate.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kDateTag = QStringLiteral("$date");
const QString kDoubleTag = QStringLiteral("$double");

// Picks the JSON form by the variant's exact type. A Double 2.0 becomes an object tagged
// "$double", while a LongLong 2 is written as a bare 2, which is how fromJson tells them apart.
QJsonValue toJson(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return QJsonObject { { kDateTag, platform::JsonDate::toJson(value.toDateTime()) } };
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonObject { { kDoubleTag, value.toDouble() } };
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString& s : value.toStringList())
            array.append(s);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& v : value.toList())
            array.append(toJson(v));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // The size check keeps a larger map that merely has such a key from being taken for a
        // tagged value. If the date does not convert, the object is read as an ordinary map
        // further down.
        if (object.size() == 1 && object.value(kDateTag).isDouble()) {
            if (auto date = platform::JsonDate::fromJson(object.value(kDateTag)))
                return *date;
        }
        if (object.size() == 1 && object.value(kDoubleTag).isDouble())
            return object.value(kDoubleTag).toDouble();
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        bool allText = true;
        QVariantList list;
        for (const QJsonValue& element : array) {
            allText = allText && element.isString();
            list.append(fromJson(element));
        }
        // A list made up of strings comes back as a QStringList, a mixed one as a QVariantList. An
        // empty array leaves allText true, so it comes back as an empty QStringList.
        if (allText) {
            QStringList texts;
            for (const QVariant& v : list)
                texts.append(v.toString());
            return texts;
        }
        return list;
    }
    return value.toVariant();
}

} // namespace

QByteArray StoredDictionary::encode(const QVariantMap& dictionary)
{
    return QJsonDocument(toJson(dictionary).toObject()).toJson(QJsonDocument::Compact);
}

std::optional<QVariantMap> StoredDictionary::decode(const QByteArray& data)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object()).toMap();
}

std::optional<QVariantMap> StoredDictionary::read(const QString& key)
{
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.contains(key))
        return std::nullopt;
    if (auto data = defaults.dataValue(key)) {
        if (auto dictionary = decode(*data))
            return dictionary;
    }
    // Reached when the key holds something other than data, or data that does not decode. The
    // value must be set aside before the key is removed; afterwards the key counts as absent.
    defaults.keepAside(key, QStringLiteral("not a dictionary"));
    defaults.removeObject(key);
    return std::nullopt;
}

bool StoredDictionary::contains(const QString& key)
{
    const auto data = platform::UserDefaults::standard().dataValue(key);
    return data && decode(*data).has_value();
}

void StoredDictionary::write(const QString& key, const QVariantMap& dictionary)
{
    platform::UserDefaults::standard().setData(key, encode(dictionary));
}
