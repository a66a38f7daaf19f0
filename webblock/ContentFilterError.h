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
    // The daemon refused a list that lacks a website it holds.
    static constexpr int websiteHeldCode = -12;
    // What the user is told when a website cannot leave the list, by the
    // app's rules or the daemon's hold alike.
    static inline const QString kWebsiteHeldText
        = QStringLiteral("You can't remove a website while blocking or strict mode is active.");
    // How the daemon's refusal of such a list begins.
    static inline const QString kDaemonWebsiteHeldReply = QStringLiteral("refused: no blocked website can be removed");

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
