/*
 * Holds the observable state of a feed: its posts, a loading flag and a check-in count, each with
 * a change signal. The setters store what they are given; the daily limits are only reported, not
 * applied to the list. The document store is supplied from outside and may be null.
 */
#pragma once

#include "account/CommunityPost.h"
#include "account/cloud/ListenerRegistration.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace cloud {
class DocumentStore;
}

// The state a community feed would keep. No screen or operation of this
// version creates a feed or acts on one; the type holds the feed's fields so
// that a feed can be built on it without changing what the account stores.
class CommunityManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int todayCheckInCount READ todayCheckInCount WRITE setTodayCheckInCount NOTIFY todayCheckInCountChanged)

public:
    // Fixed for all instances; maxPostsPerDay() and maxRepliesPerDay() return these same
    // constants.
    static constexpr int kMaxPostsPerDay = 3;
    static constexpr int kMaxRepliesPerDay = 20;
    static inline const QString kPostsCountKey = QStringLiteral("quorvanel.community.postsCount");
    static inline const QString kRepliesCountKey = QStringLiteral("quorvanel.community.repliesCount");
    static inline const QString kLastPostDateKey = QStringLiteral("quorvanel.community.lastPostDate");
    static inline const QString kLastReplyDateKey = QStringLiteral("quorvanel.community.lastReplyDate");
    static inline const QString kAnonNameKey = QStringLiteral("quorvanel.community.anonName");

    explicit CommunityManager(cloud::DocumentStore* db = nullptr, QObject* parent = nullptr);

    // Null when none was given or once the store has been destroyed, so check it before each use.
    cloud::DocumentStore* db() const { return m_db; }

    // Returns a reference into this object: copy the list if it must outlive the manager or a
    // later setPosts().
    const QList<CommunityPost>& posts() const { return m_posts; }
    void setPosts(const QList<CommunityPost>& posts);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    int todayCheckInCount() const { return m_todayCheckInCount; }
    void setTodayCheckInCount(int count);

    int maxPostsPerDay() const { return kMaxPostsPerDay; }
    int maxRepliesPerDay() const { return kMaxRepliesPerDay; }
    const QSet<QString>& blockedWords() const { return m_blockedWords; }
    const cloud::ListenerRegistration& listener() const { return m_listener; }

signals:
    void postsChanged();
    void isLoadingChanged();
    void todayCheckInCountChanged();

private:
    // Watched, not owned: destroying the manager leaves the store alone.
    QPointer<cloud::DocumentStore> m_db;
    QList<CommunityPost> m_posts;
    bool m_isLoading = false;
    int m_todayCheckInCount = 0;
    QSet<QString> m_blockedWords;
    cloud::ListenerRegistration m_listener;
};
