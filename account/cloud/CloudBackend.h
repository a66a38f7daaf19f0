#pragma once

#include "account/cloud/AuthClient.h"
#include "account/cloud/CloudConfig.h"
#include "account/cloud/DocumentStore.h"

#include <QObject>

#include <memory>
#include <optional>

namespace cloud {

// Picks the cloud clients once per process: the REST clients when a client
// configuration exists (see CloudConfig::locate), else the embedded backend
// in the data folder, so the program runs fully offline by default.
class CloudBackend : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool usesCloudService READ usesCloudService NOTIFY backendChanged)
public:
    static CloudBackend& shared();

    AuthClient& auth();
    DocumentStore& database();
    bool usesCloudService() const { return m_config.has_value(); }
    const std::optional<CloudConfig>& configuration() const { return m_config; }

    // Reads the configuration again and builds new clients. The old clients
    // are destroyed, so only start-up code and tests may call it.
    void reload();

signals:
    void backendChanged();

private:
    CloudBackend();
    ~CloudBackend() override;
    void build();

    std::optional<CloudConfig> m_config;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<DocumentStore> m_database;
};

} // namespace cloud
