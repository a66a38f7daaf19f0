#pragma once

#include "account/cloud/Timestamp.h"

#include <QString>
#include <QVariantMap>

namespace cloud {

// One read of a document: whether it exists and, when it does, its fields
// and the server's create and update times.
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    static DocumentSnapshot missing(const QString& path, bool fromCache = false);
    static DocumentSnapshot existing(
        const QString& path, QVariantMap data, Timestamp createTime, Timestamp updateTime, bool fromCache = false);

    QString path() const { return m_path; }
    // The last path segment: the document's identifier.
    QString documentId() const;
    bool exists() const { return m_exists; }
    const QVariantMap& data() const { return m_data; }
    Timestamp createTime() const { return m_createTime; }
    Timestamp updateTime() const { return m_updateTime; }
    bool isFromCache() const { return m_fromCache; }

private:
    QString m_path;
    bool m_exists = false;
    QVariantMap m_data;
    Timestamp m_createTime;
    Timestamp m_updateTime;
    bool m_fromCache = false;
};

} // namespace cloud
