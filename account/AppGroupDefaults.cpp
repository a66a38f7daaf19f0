/*
 * Keeps a small set of shared settings in memory and mirrors it to one JSON file. open() loads the
 * file once; the getters then answer from that loaded copy without touching the disk. Each setter
 * changes the copy first and then has save() rewrite the whole file, so a false result means the
 * new value is in memory but did not reach the disk.
 */
#include "AppGroupDefaults.h"

#include "platform/JsonDate.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcAppGroupDefaults, "com.quorvanel.AppGroupDefaults")

namespace {
const QString kDateKey = QStringLiteral("date");
constexpr qint64 kMaxFileSize = 1024 * 1024;
}

AppGroupDefaults::AppGroupDefaults(QJsonObject values)
    : m_values(std::move(values))
{
}

QString AppGroupDefaults::filePath() { return platform::Paths::appGroupContainer() + QStringLiteral("/defaults.json"); }

std::optional<AppGroupDefaults> AppGroupDefaults::open()
{
    if (!platform::Paths::ensureDirectory(platform::Paths::appGroupContainer()))
        return std::nullopt;
    QFile file(filePath());
    // A file that does not exist yet is an ordinary first run: start empty, and let the first save
    // create it.
    if (!file.exists())
        return AppGroupDefaults(QJsonObject());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAppGroupDefaults) << "Cannot read" << file.fileName() << file.errorString();
        // Answering nothing, rather than an empty set, keeps a later save from replacing contents
        // that merely could not be read.
        return std::nullopt;
    }
    const QByteArray data = file.read(kMaxFileSize);
    file.close();
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Kept aside so the next write does not destroy what was there.
        const QString aside = filePath() + QStringLiteral(".corrupt");
        // QFile::rename() does not overwrite an existing target, so an earlier aside copy has to
        // go first; only the latest one is kept.
        QFile::remove(aside);
        QFile::rename(filePath(), aside);
        qCWarning(lcAppGroupDefaults) << "Shared settings could not be read; moved them to" << aside;
        return AppGroupDefaults(QJsonObject());
    }
    return AppGroupDefaults(doc.object());
}

std::optional<QDateTime> AppGroupDefaults::dateForKey(const QString& key) const
{
    // A bare number or string under the key is not taken for a date; only an object is looked
    // into.
    const QJsonValue value = m_values.value(key);
    if (!value.isObject())
        return std::nullopt;
    return platform::JsonDate::fromJson(value.toObject().value(kDateKey));
}

std::optional<QString> AppGroupDefaults::stringForKey(const QString& key) const
{
    // A stored empty string comes back as an empty string, distinct from nothing for an absent key
    // or another type.
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool AppGroupDefaults::setDate(const QString& key, const QDateTime& value)
{
    m_values.insert(key, QJsonObject { { kDateKey, platform::JsonDate::toJson(value) } });
    return save();
}

bool AppGroupDefaults::setString(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    return save();
}

bool AppGroupDefaults::removeObject(const QString& key)
{
    // An absent key already counts as removed, so the file is not rewritten.
    if (!m_values.contains(key))
        return true;
    m_values.remove(key);
    return save();
}

bool AppGroupDefaults::save()
{
    // QSaveFile writes to a temporary file and replaces the real one only in commit(). A failed
    // write also makes commit() fail, so checking commit() covers both and the old file survives.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcAppGroupDefaults) << "Cannot write" << file.fileName() << file.errorString();
        return false;
    }
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qCWarning(lcAppGroupDefaults) << "Cannot write" << file.fileName() << file.errorString();
        return false;
    }
    return true;
}
