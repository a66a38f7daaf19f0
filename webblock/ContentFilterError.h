#pragma once

#include <QString>

namespace webblock {

// A failure on the way to the content filter: where it came from (domain and
// code) and the sentence that describes it.
struct ContentFilterError {
    static inline const QString kFilterDomain = QStringLiteral("com.quorvanel.filter");
    static inline const QString kDaemonDomain = QStringLiteral("com.quorvanel.FilterManager");
    static inline const QString kFileDomain = QStringLiteral("com.quorvanel.file");
    static constexpr int appGroupUnavailableCode = -10;
    static constexpr int timedOutCode = -11;

    QString domain;
    int code = 0;
    QString description;

    static ContentFilterError appGroupUnavailable();
    static ContentFilterError timedOut();
    static ContentFilterError fromDaemon(const QString& message);
    static ContentFilterError fromFile(int fileError, const QString& message);

    // "<context> domain=<domain> code=<code> <description>"
    QString logLine(const QString& context) const;

    bool operator==(const ContentFilterError&) const = default;
};

} // namespace webblock
