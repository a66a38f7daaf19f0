#pragma once

#include "engine/BlocklistApp.h"

#include <QList>
#include <QVariantList>

// Applications as QML reads them: a list of maps with id, name and path.
namespace apprecords {
QVariantList toVariant(const QList<BlocklistApp>& apps);
QList<BlocklistApp> fromVariant(const QVariantList& list);
} // namespace apprecords
