#pragma once

#include <QString>

#include <optional>

// The kind of a community post, coded as its raw text.
enum class PostType { Freetext, Milestone, Checkin };

QString postTypeRawValue(PostType type);
std::optional<PostType> postTypeFromRawValue(const QString& raw);
