#pragma once

#include "MacQuickBlockSession.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// The ids blocked at a moment, as the engine answers them: a large base (the
// manual block, or the blocklist's own websites) with the sets each running
// layer adds (every quick block, every schedule, the daily limit), less the
// ids never blocked. The engine names the parts, all shared with the rules
// they come from, so an answer after a change costs as little as the change;
// the flat set is built on first need (its size, a walk, a copy as a set)
// and then shared by every copy of the answer.
class BlockedIDs {
public:
    struct Parts {
        QSet<QString> base;
        QSet<QString> excluded;
        // The quick blocks whose `field` is a layer where `sessionOn` is set:
        // held as the list, so the sets of the others are not even touched.
        QList<MacQuickBlockSession> sessions;
        QList<bool> sessionOn;
        QSet<QString> MacQuickBlockSession::*field = nullptr;
        // Further layers, in lists kept shared with their source.
        QList<QList<QSet<QString>>> layerLists;
    };

    BlockedIDs();
    explicit BlockedIDs(Parts parts);

    bool contains(const QString& id) const;
    bool isEmpty() const;
    qsizetype size() const { return set().size(); }
    QList<QString> values() const { return set().values(); }
    QSet<QString>::const_iterator begin() const { return set().cbegin(); }
    QSet<QString>::const_iterator end() const { return set().cend(); }

    // Every id, each once: the same set for every copy of this answer.
    const QSet<QString>& set() const;
    operator const QSet<QString>&() const { return set(); }

    // Copies of one answer compare in constant time.
    friend bool operator==(const BlockedIDs& a, const BlockedIDs& b);
    friend bool operator==(const BlockedIDs& a, const QSet<QString>& b) { return a.set() == b; }

private:
    struct Data;
    std::shared_ptr<const Data> d;
};
