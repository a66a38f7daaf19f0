#pragma once

#include <QString>

// What the crash reports of this process carry about the account and the
// platform: the user identifier and custom values. The crash-reporting
// service documents no HTTP interface a program outside its own SDKs could
// send to, so the values are kept for the process's life and only written
// to the debug log.
class CrashReportingClient {
public:
    static void setUserId(const QString& userId); // empty text clears it
    static QString userId();
    static void setCustomValue(const QString& key, const QString& value);
    static QString customValue(const QString& key);
};
