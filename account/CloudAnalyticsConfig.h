#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Where the account's cloud analytics are sent: the "cloudAnalytics" object
// of the analytics configuration file (see
// assets/analytics-config.example.json):
//   "host"           the measurement service, https (plain http only for this computer)
//   "measurementId"  the data stream the events belong to
//   "apiSecret"      the stream's secret; a setting, never built in, never logged
// Without the object the account's analytics are only written to the log.
class CloudAnalyticsConfig {
public:
    QUrl host;
    QString measurementId;
    QString apiSecret;

    // Nothing, with `error` left empty, when the file has no such object;
    // nothing with the reason when the object is malformed.
    static std::optional<CloudAnalyticsConfig> fromJson(const QByteArray& json, QString* error = nullptr);
    // From the file AnalyticsConfig::locate() finds; a malformed one is logged.
    static std::optional<CloudAnalyticsConfig> load();
};
