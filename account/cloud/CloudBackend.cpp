/*
 * Builds the auth client and document store that the program shares, both remote or both local
 * depending on whether a configuration loads.
 */
#include "CloudBackend.h"

#include "account/cloud/LocalAuthClient.h"
#include "account/cloud/LocalDocumentStore.h"
#include "account/cloud/RestAuthClient.h"
#include "account/cloud/RestDocumentStore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCloudBackend, "com.quorvanel.CloudBackend")

namespace cloud {

CloudBackend& CloudBackend::shared()
{
    // Never deleted, so the clients are not torn down during static destruction at exit.
    static CloudBackend* instance = new CloudBackend();
    return *instance;
}

CloudBackend::CloudBackend() { build(); }

CloudBackend::~CloudBackend() = default;

void CloudBackend::build()
{
    m_config = CloudConfig::load();
    if (m_config) {
        qCInfo(lcCloudBackend).noquote() << "Using the cloud service of project" << m_config->projectId;
        auto auth = std::make_unique<RestAuthClient>(*m_config);
        // The store receives a raw pointer to the auth client. Moving the unique_ptr afterwards
        // does not move the object, so that pointer stays valid.
        m_database = std::make_unique<RestDocumentStore>(*m_config, auth.get(), RestDocumentStore::defaultCachePath());
        m_auth = std::move(auth);
    } else {
        qCInfo(lcCloudBackend) << "No cloud configuration; keeping the account on this computer.";
        m_auth = std::make_unique<LocalAuthClient>(LocalAuthClient::defaultSessionFile());
        m_database = std::make_unique<LocalDocumentStore>(LocalDocumentStore::defaultDatabasePath());
    }
}

AuthClient& CloudBackend::auth() { return *m_auth; }

DocumentStore& CloudBackend::database() { return *m_database; }

void CloudBackend::reload()
{
    // The store goes first because the REST store was given a pointer to the auth client.
    m_database.reset();
    m_auth.reset();
    build();
    emit backendChanged();
}

} // namespace cloud
