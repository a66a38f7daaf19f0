/*
 * Stores feed state and announces changes. Each setter returns early when the value is equal, so
 * bindings are not woken needlessly, and assigns before emitting, so a slot reading the property
 * sees the new value.
 */
#include "CommunityManager.h"

#include "account/cloud/DocumentStore.h"

CommunityManager::CommunityManager(cloud::DocumentStore* db, QObject* parent)
    : QObject(parent)
    , m_db(db)
{
}

void CommunityManager::setPosts(const QList<CommunityPost>& posts)
{
    if (m_posts == posts)
        return;
    m_posts = posts;
    emit postsChanged();
}

void CommunityManager::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void CommunityManager::setTodayCheckInCount(int count)
{
    if (m_todayCheckInCount == count)
        return;
    m_todayCheckInCount = count;
    emit todayCheckInCountChanged();
}
