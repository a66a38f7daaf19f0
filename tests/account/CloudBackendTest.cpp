/*
 * Checks how the cloud settings are validated, how CloudBackend picks local or REST
 * implementations from them, and how the local ones cope with restarts and damaged files.
 * CloudBackend::shared() is one object for the process, so the tests call reload() after each
 * change to the file or the environment variable that it should notice. The REST classes are only
 * recognised by type here; sign-ins and writes go to the local classes alone. Restarts are
 * imitated by destroying an object and opening another on the same path.
 */
#include "account/cloud/CloudBackend.h"
#include "account/cloud/CloudConfig.h"
#include "account/cloud/LocalAuthClient.h"
#include "account/cloud/LocalDocumentStore.h"
#include "account/cloud/RestAuthClient.h"
#include "account/cloud/RestDocumentStore.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace cloud;

namespace {

// Clears the configuration variable in TearDown(), which also runs after a failed ASSERT, so a
// path into one test's home does not reach the next test.
class CloudBackendTest : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        qunsetenv("QUORVANEL_CLOUD_CONFIG");
        testsupport::IsolatedHome::TearDown();
    }
};

// A plain TEST without the isolated home, since fromJson() gets its text directly and no file is
// read.
TEST(CloudConfigFile, ValidatesWhatGoesIntoAddresses)
{
    struct Case {
        const char* json;
        bool valid;
    };
    const Case cases[] = {
        { R"({"projectId":"my-app-123","apiKey":"AIzaSyExample_key-1"})", true },
        { R"({"projectId":"my-app","apiKey":"k","databaseEndpoint":"http://127.0.0.1:8080"})", true },
        { R"({"projectId":"my-app","apiKey":"k","authEndpoint":"http://[::1]:9099/proxy/"})", true },
        { R"({"projectId":"my-app","apiKey":"k","_about":"ignored","somethingElse":1})", true },
        { R"({"projectId":"my-app"})", false },
        { R"({"apiKey":"k"})", false },
        { R"({"projectId":"../other","apiKey":"k"})", false },
        { R"({"projectId":"my-app","apiKey":"k&x=1"})", false },
        { R"({"projectId":"my-app","apiKey":"k","databaseId":"a/b"})", false },
        { R"({"projectId":"my-app","apiKey":"k","authEndpoint":"http://auth.example.com"})", false },
        { R"({"projectId":"my-app","apiKey":"k","tokenEndpoint":"ftp://x"})", false },
        { R"({"projectId":"my-app","apiKey":"k","databaseEndpoint":"https://x?y=1"})", false },
        { R"({"projectId":"my-app","apiKey":"k","listenerPollIntervalMs":0})", false },
        { R"({"projectId":"my-app","apiKey":"k","googleClientId":"1-ab.apps.googleusercontent.com","googleClientSecret":"GOCSPX-x_1"})",
            true },
        { R"({"projectId":"my-app","apiKey":"k","googleClientId":""})", true },
        { R"({"projectId":"my-app","apiKey":"k","googleClientId":"id&redirect_uri=x"})", false },
        { R"({"projectId":"my-app","apiKey":"k","googleTokenEndpoint":"http://oauth.example.com/token"})", false },
        { R"(["projectId"])", false },
        { "", false },
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a message from one case cannot be taken for the next
        // one's.
        QString error;
        EXPECT_EQ(CloudConfig::fromJson(c.json, &error).has_value(), c.valid) << c.json;
        EXPECT_EQ(error.isEmpty(), c.valid) << c.json;
    }
    auto config = CloudConfig::fromJson(R"({"projectId":"p","apiKey":"k","authEndpoint":"http://localhost:9/base/"})");
    ASSERT_TRUE(config);
    // Only the trailing slash goes; the port and the "/base" path stay. The two checks below cover
    // defaults for keys that the text leaves out.
    EXPECT_EQ(config->authEndpoint.toString(), QStringLiteral("http://localhost:9/base"));
    EXPECT_EQ(config->databaseEndpoint.toString(), QStringLiteral("https://firestore.googleapis.com"));
    EXPECT_EQ(config->databaseId, QStringLiteral("(default)"));
}

TEST(CloudConfigFile, TheExampleInTheAssetsIsValid)
{
    // Read from the source tree at run time, so the test needs that tree to be present where it
    // was built.
    QFile example(QStringLiteral(QUORVANEL_SOURCE_DIR "/assets/cloud-config.example.json"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QString error;
    EXPECT_TRUE(CloudConfig::fromJson(example.readAll(), &error)) << error.toStdString();
}

TEST_F(CloudBackendTest, WithoutConfigurationEverythingStaysOnThisComputer)
{
    // The shared backend may still hold what an earlier test loaded.
    CloudBackend::shared().reload();
    EXPECT_FALSE(CloudBackend::shared().usesCloudService());
    // qobject_cast gives null for another class, so this checks which implementation stands behind
    // the common interface.
    EXPECT_TRUE(qobject_cast<LocalAuthClient*>(&CloudBackend::shared().auth()));
    EXPECT_TRUE(qobject_cast<LocalDocumentStore*>(&CloudBackend::shared().database()));

    // A broken configuration file is ignored, not fatal.
    QDir().mkpath(platform::Paths::configDirectory());
    QFile broken(platform::Paths::configDirectory() + "/cloud-config.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Cut off in the middle of the object, so it cannot parse, and the backend must stay local.
    broken.write("{\"projectId\": ");
    broken.close();
    CloudBackend::shared().reload();
    EXPECT_FALSE(CloudBackend::shared().usesCloudService());

    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(R"({"projectId":"demo","apiKey":"k"})");
    // Closing flushes the text to disk; reload() could otherwise read an empty or partial file.
    broken.close();
    CloudBackend::shared().reload();
    EXPECT_TRUE(CloudBackend::shared().usesCloudService());
    EXPECT_TRUE(qobject_cast<RestAuthClient*>(&CloudBackend::shared().auth()));
    EXPECT_TRUE(qobject_cast<RestDocumentStore*>(&CloudBackend::shared().database()));

    const QString other = home() + "/elsewhere.json";
    QFile::copy(broken.fileName(), other);
    // With the folder's copy gone, only the variable can lead reload() to the configuration.
    QFile::remove(broken.fileName());
    qputenv("QUORVANEL_CLOUD_CONFIG", other.toLocal8Bit());
    CloudBackend::shared().reload();
    EXPECT_TRUE(CloudBackend::shared().usesCloudService());
    qputenv("QUORVANEL_CLOUD_CONFIG", QByteArray(home().toLocal8Bit() + "/missing.json"));
    CloudBackend::shared().reload();
    // The backend was on the cloud service just before, so this also shows that reload() goes back
    // to local when the named file is missing.
    EXPECT_FALSE(CloudBackend::shared().usesCloudService());
}

TEST_F(CloudBackendTest, LocalAnonymousUserLastsAcrossRestartsAndProvidersNeedTheCloud)
{
    const QString file = home() + "/local-auth.json";
    QString uid;
    {
        // The block ends this client's life before the next one opens the same file, as a restart
        // would.
        LocalAuthClient auth(file);
        EXPECT_FALSE(auth.currentUser());
        auto user = QCoro::waitFor(auth.signInAnonymously());
        ASSERT_TRUE(user);
        EXPECT_TRUE(user->isAnonymous);
        EXPECT_EQ(user->uid.size(), 28);
        EXPECT_FALSE(user->uid.startsWith("local_guest_"));
        uid = user->uid;
        ASSERT_TRUE(QCoro::waitFor(auth.updateDisplayName("Sam")));

        // Credentials from a provider cannot be checked locally, so linking and signing in both
        // fail with OperationNotAllowed. For reauthenticate() only the failure is checked, not its
        // code.
        auto apple = QCoro::waitFor(auth.link(AuthCredential::apple("t", "n")));
        ASSERT_FALSE(apple);
        EXPECT_EQ(apple.error().code(), CloudError::OperationNotAllowed);
        EXPECT_EQ(QCoro::waitFor(auth.signIn(AuthCredential::google("t", "a"))).error().code(),
            CloudError::OperationNotAllowed);
        EXPECT_FALSE(QCoro::waitFor(auth.reauthenticate(AuthCredential::emailPassword("a@b.c", "x"))));
    }
    {
        LocalAuthClient auth(file);
        ASSERT_TRUE(auth.currentUser());
        // Both the uid and the display name must come back from the file, since this client never
        // signed in itself.
        EXPECT_EQ(auth.currentUser()->uid, uid);
        EXPECT_EQ(auth.currentUser()->displayName, QStringLiteral("Sam"));
        QList<std::optional<AuthUser>> calls;
        // The listener is expected twice: first with the user present when it was added, even
        // though signOut() follows at once, then with no user.
        auth.addStateDidChangeListener([&](const std::optional<AuthUser>& u) { calls.append(u); });
        ASSERT_TRUE(auth.signOut());
        QElapsedTimer t;
        t.start();
        // Runs the event loop until both calls have come, for two seconds at most; the ASSERT
        // after it then reports a missing call instead of hanging.
        while (calls.size() < 2 && t.elapsed() < 2000)
            QCoreApplication::processEvents();
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0]->uid, uid);
        EXPECT_FALSE(calls[1]);
    }
    // A third client on the same file shows that the sign-out was stored too.
    EXPECT_FALSE(LocalAuthClient(file).currentUser());
}

TEST_F(CloudBackendTest, UnreadableLocalSessionIsKeptAsideAndCountsAsSignedOut)
{
    const QString file = home() + "/local-auth.json";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"uid\": 12");
    f.close();
    LocalAuthClient auth(file);
    EXPECT_FALSE(auth.currentUser());
    // The damaged file's content is set aside under a new name, and the sign-in below shows that
    // the client remains usable.
    EXPECT_TRUE(QFile::exists(file + ".corrupt"));
    EXPECT_TRUE(QCoro::waitFor(auth.signInAnonymously()));
}

TEST_F(CloudBackendTest, UnreadableStoredDocumentIsAnErrorAndIsNotMergedInto)
{
    const QString path = home() + "/docs.sqlite";
    {
        // The inner block destroys the store before the table is changed behind its back.
        LocalDocumentStore store(path);
        ASSERT_TRUE(store.commitNow(DocumentWrite::set("users/u", { { "email", "x" } }, false).value()));
    }
    {
        // A named connection leaves Qt's default connection alone.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "corrupt");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Still valid JSON, but a "stringValue" holding the number 5 does not decode as a string.
        // The table holds one document, so no WHERE is needed.
        ASSERT_TRUE(q.exec("UPDATE documents SET fields = '{\"email\": {\"stringValue\": 5}}'"));
        db.close();
    }
    // Must come after the block: Qt requires the QSqlDatabase and QSqlQuery objects using a
    // connection to be gone before it is removed.
    QSqlDatabase::removeDatabase("corrupt");
    LocalDocumentStore store(path);
    auto read = store.readNow("users/u");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code(), CloudError::DataLoss);
    // The last argument asks for a merge, which depends on the stored fields. As they cannot be
    // read, the write must fail rather than quietly lose them.
    auto merge = store.commitNow(DocumentWrite::set("users/u", { { "a", 1 } }, true).value());
    ASSERT_FALSE(merge);
    EXPECT_EQ(merge.error().code(), CloudError::DataLoss);
    // Replacing it whole is still possible.
    ASSERT_TRUE(store.commitNow(DocumentWrite::set("users/u", { { "a", 1 } }, false).value()));
    // After the replacement the document reads normally again, so the damage did not outlast the
    // old fields.
    EXPECT_TRUE(store.readNow("users/u")->exists());
}

} // namespace
