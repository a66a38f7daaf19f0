/*
 * Keeps the gallery's states in one process-wide list, filled by the build's registration call
 * when the list is first asked for. Lookups hand out pointers into that list, so they stay good
 * only while nothing more is added.
 */
#include "ScreenGallery.h"

// Written by the build: calls every area's registration function.
void registerAllGalleries(ScreenGallery& gallery);

ScreenGallery& ScreenGallery::all()
{
    static ScreenGallery* gallery = new ScreenGallery;
    return *gallery;
}

ScreenGallery::ScreenGallery() { registerAllGalleries(*this); }

void ScreenGallery::add(GalleryState state) { m_states.append(std::move(state)); }

const GalleryState* ScreenGallery::find(const QString& name) const
{
    for (const GalleryState& s : m_states)
        if (s.name() == name)
            return &s;
    return nullptr;
}

QList<const GalleryState*> ScreenGallery::select(const QStringList& names) const
{
    QList<const GalleryState*> chosen;
    for (const GalleryState& s : m_states)
        if (names.isEmpty() || names.contains(s.screen) || names.contains(s.name()))
            chosen.append(&s);
    return chosen;
}
