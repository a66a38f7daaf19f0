#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace cloud {

// The client configuration of the cloud services, read from a JSON file
// (see assets/cloud-config.example.json):
//   "projectId"          the project's identifier (required)
//   "apiKey"             the project's web API key (required)
//   "databaseId"         the document database, default "(default)"
//   "authEndpoint"       default "https://identitytoolkit.googleapis.com"
//   "tokenEndpoint"      default "https://securetoken.googleapis.com"
//   "databaseEndpoint"   default "https://firestore.googleapis.com"
//   "listenerPollIntervalMs"  how often a snapshot listener looks, default 5000
//   "requestTimeoutMs"   default 20000
//   "googleClientId"     OAuth client id of the installed application for
//                        Google sign-in; empty or absent: Google sign-in is
//                        not configured
//   "googleClientSecret" the client secret issued with that id, if any
//   "googleAuthorizationEndpoint" default "https://accounts.google.com/o/oauth2/v2/auth"
//   "googleTokenEndpoint" default "https://oauth2.googleapis.com/token"
// Endpoints must use https; plain http is accepted only for a loopback host,
// so tokens never cross a network in the clear. Other keys are ignored.
class CloudConfig {
public:
    QString projectId;
    QString apiKey;
    QString databaseId = QStringLiteral("(default)");
    QUrl authEndpoint = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com"));
    QUrl tokenEndpoint = QUrl(QStringLiteral("https://securetoken.googleapis.com"));
    QUrl databaseEndpoint = QUrl(QStringLiteral("https://firestore.googleapis.com"));
    int listenerPollIntervalMs = 5000;
    int requestTimeoutMs = 20000;
    QString googleClientId;
    QString googleClientSecret;
    QUrl googleAuthorizationEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl googleTokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));

    static std::optional<CloudConfig> fromJson(const QByteArray& json, QString* error = nullptr);

    // The file in use: $QUORVANEL_CLOUD_CONFIG when set (a path that does
    // not exist then means "no configuration", which tests use), else
    // cloud-config.json in the configuration folder, else the copy bundled
    // as the resource ":/quorvanel/cloud-config.json". Empty when none exists.
    static QString locate();
    // The configuration from locate(); nothing when there is none or it is
    // not valid (which is logged), so the program runs on its own.
    static std::optional<CloudConfig> load();
};

} // namespace cloud
