#include "BlockedIDs.h"

#include <atomic>
#include <mutex>

struct BlockedIDs::Data {
    Parts parts;
    // Built once, by whichever thread first needs it.
    mutable std::once_flag flattened;
    mutable QSet<QString> flat;
    mutable std::atomic<bool> isFlat = false;

    // Calls `use` with each layer until it returns true; says whether one did.
    template <typename Use> bool anyLayer(Use use) const
    {
        if (parts.field) {
            for (qsizetype i = 0; i < parts.sessions.size() && i < parts.sessionOn.size(); ++i) {
                if (parts.sessionOn.at(i) && use(parts.sessions.at(i).*parts.field))
                    return true;
            }
        }
        for (const auto& list : parts.layerLists) {
            for (const auto& layer : list) {
                if (use(layer))
                    return true;
            }
        }
        return false;
    }

    void flatten() const
    {
        QSet<QString> out = parts.base;
        for (const QString& id : parts.excluded)
            out.remove(id);
        qsizetype remaining = 0;
        anyLayer([&](const QSet<QString>& layer) {
            remaining += layer.size();
            return false;
        });
        bool reserved = false;
        anyLayer([&](const QSet<QString>& layer) {
            for (const QString& id : layer) {
                if (out.contains(id) || parts.excluded.contains(id))
                    continue;
                // Grown once, and only when a layer adds something: a base
                // that gains nothing stays the rules' own shared set.
                if (!reserved) {
                    out.reserve(out.size() + remaining);
                    reserved = true;
                }
                out.insert(id);
            }
            return false;
        });
        flat = std::move(out);
        isFlat.store(true, std::memory_order_release);
    }
};

BlockedIDs::BlockedIDs()
{
    static const std::shared_ptr<const Data> empty = std::make_shared<Data>();
    d = empty;
}

BlockedIDs::BlockedIDs(Parts parts)
{
    auto data = std::make_shared<Data>();
    data->parts = std::move(parts);
    d = std::move(data);
}

const QSet<QString>& BlockedIDs::set() const
{
    std::call_once(d->flattened, [this] { d->flatten(); });
    return d->flat;
}

bool BlockedIDs::contains(const QString& id) const
{
    // One question is answered from the parts; a flat set already built
    // answers it in one look-up.
    if (d->isFlat.load(std::memory_order_acquire))
        return set().contains(id);
    if (d->parts.excluded.contains(id))
        return false;
    return d->parts.base.contains(id) || d->anyLayer([&id](const QSet<QString>& layer) { return layer.contains(id); });
}

bool BlockedIDs::isEmpty() const
{
    if (d->isFlat.load(std::memory_order_acquire))
        return set().isEmpty();
    // The ids never blocked are few: the first id of a part almost always
    // decides.
    const auto anyBlocked = [this](const QSet<QString>& ids) {
        for (const QString& id : ids) {
            if (!d->parts.excluded.contains(id))
                return true;
        }
        return false;
    };
    return !anyBlocked(d->parts.base) && !d->anyLayer(anyBlocked);
}

bool operator==(const BlockedIDs& a, const BlockedIDs& b) { return a.d == b.d || a.set() == b.set(); }
