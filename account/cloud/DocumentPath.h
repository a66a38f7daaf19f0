#pragma once

#include "account/cloud/CloudResult.h"

#include <QStringList>

namespace cloud {

// Checks of the slash-separated paths of documents and collections. A path
// often carries an identifier that came from elsewhere (a user id), so a
// segment that could step out of its place ("..", an empty segment, a
// reserved name) is refused rather than sent or stored.
class DocumentPath {
public:
    static CloudResult<QStringList> documentSegments(const QString& path);
    static CloudResult<QStringList> collectionSegments(const QString& path);
    static bool isValidSegment(const QString& segment);

    // A field path in the database's text form: simple names as they are,
    // others in back-quotes with ` and \ escaped.
    static QString encodeFieldPath(const QStringList& segments);
    // The inverse; nothing when the text is not a valid field path.
    static std::optional<QStringList> decodeFieldPath(const QString& text);
};

} // namespace cloud
