/*
 * Turns failures on the way to the filter into a domain, a code and a sentence, and formats them
 * for the log.
 */
#include "ContentFilterError.h"

namespace webblock {

ContentFilterError ContentFilterError::appGroupUnavailable()
{
    return { kFilterDomain, appGroupUnavailableCode, QStringLiteral("App Group container unavailable") };
}

ContentFilterError ContentFilterError::timedOut()
{
    return { kFilterDomain, timedOutCode, QStringLiteral("Timed out waiting for the website filter") };
}

ContentFilterError ContentFilterError::fromDaemon(const QString& message)
{
    // The daemon's words name the hold's end; the user gets the app's own sentence.
    if (message.startsWith(kDaemonWebsiteHeldReply))
        return { kFilterDomain, websiteHeldCode, kWebsiteHeldText };
    // Other daemon messages pass through unchanged under code 1, so only the text tells them
    // apart.
    return { kDaemonDomain, 1, message };
}

ContentFilterError ContentFilterError::fromFile(int fileError, const QString& message)
{
    return { kFileDomain, fileError, message };
}

QString ContentFilterError::logLine(const QString& context) const
{
    // One arg() call fills all four places at once, so a %1 inside a description stays literal.
    return QStringLiteral("%1 domain=%2 code=%3 %4").arg(context, domain, QString::number(code), description);
}

} // namespace webblock
