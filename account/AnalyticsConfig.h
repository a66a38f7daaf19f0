#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Where product analytics are sent, read from a JSON file (see
// assets/analytics-config.example.json):
//   "projectKey"   the analytics project's public capture key (required)
//   "host"         the ingestion host, https (plain http only for this computer)
// No key is built into the program: without a valid file the reporter only
// writes its events to the log.
class AnalyticsConfig {
public:
    QString projectKey;
    QUrl host;

    static std::optional<AnalyticsConfig> fromJson(const QByteArray& json, QString* error = nullptr);

    // $QUORVANEL_ANALYTICS_CONFIG when set, else analytics-config.json in the
    // configuration folder, else the bundled resource
    // ":/quorvanel/analytics-config.json"; empty when none exists.
    static QString locate();
    // The configuration from locate(); nothing when there is none or it is
    // not valid (which is logged).
    static std::optional<AnalyticsConfig> load();
};
