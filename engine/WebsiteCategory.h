#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A category of websites; its display name is also its stored form.
enum class WebsiteCategory { social, video, news, gaming, shopping, ai, adult };

namespace websitecategory {
QString rawValue(WebsiteCategory category);
// Exact match with one of the seven display names; anything else is none.
std::optional<WebsiteCategory> fromRawValue(const QString& raw);
const QList<WebsiteCategory>& allCases();
// The built-in host names of a category.
const QStringList& domains(WebsiteCategory category);
}

inline size_t qHash(WebsiteCategory c, size_t seed = 0) noexcept { return ::qHash(int(c), seed); }
