/*
 * Builds the two kinds of read result, a missing document keeping the default empty data and
 * times.
 */
#include "DocumentSnapshot.h"

namespace cloud {

DocumentSnapshot DocumentSnapshot::missing(const QString& path, bool fromCache)
{
    DocumentSnapshot s;
    s.m_path = path;
    s.m_fromCache = fromCache;
    return s;
}

DocumentSnapshot DocumentSnapshot::existing(
    const QString& path, QVariantMap data, Timestamp createTime, Timestamp updateTime, bool fromCache)
{
    DocumentSnapshot s;
    s.m_path = path;
    s.m_exists = true;
    s.m_data = std::move(data);
    s.m_createTime = createTime;
    s.m_updateTime = updateTime;
    s.m_fromCache = fromCache;
    return s;
}

// Gives abc for users/abc; a path without a slash comes back whole.
QString DocumentSnapshot::documentId() const { return m_path.section(QLatin1Char('/'), -1); }

} // namespace cloud
