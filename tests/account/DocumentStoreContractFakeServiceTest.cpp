// The behaviour both document stores share: the embedded SQLite backend and
// the REST client talking to a fake of the service's REST API on 127.0.0.1.
#include "FakeFirestore.h"
#include "FakeHttpServer.h"
#include "account/User.h"
#include "account/cloud/CloudConfig.h"
#include "account/cloud/FieldValue.h"
#include "account/cloud/LocalDocumentStore.h"
#include "account/cloud/RestDocumentStore.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace cloud;

namespace {

using testsupport::waitUntil;

// Each backend gives the typed fixture the same two members: make() builds a store whose files lie
// under the given home directory, and requestCount() tells how many requests have been sent.
// Nothing goes over the network here, so the count stays 0 and the "nothing was sent" checks hold
// for this backend by themselves.
struct LocalBackend {
    std::unique_ptr<DocumentStore> make(const QString& home)
    {
        return std::make_unique<LocalDocumentStore>(home + "/local-documents.sqlite");
    }
    int requestCount() const { return 0; }
};

// The server and the fake have to outlive the store that make() returns, because the store keeps
// talking to them. The fixture sees to that by declaring its store after its backend.
struct RestBackend {
    FakeHttpServer server;
    FakeFirestore firestore;
    std::unique_ptr<DocumentStore> make(const QString& home)
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void and this one returns the store. The server is started first since its base URL goes
        // into the configuration below.
        EXPECT_TRUE(server.start());
        // The lambda holds a pointer to this backend, so the backend must not be copied or moved
        // once make() has run.
        server.setHandler([this](const FakeHttpServer::Request& r) { return firestore.handle(r); });
        auto config = CloudConfig::fromJson(QStringLiteral(R"({"projectId":"demo-project","apiKey":"test-key",)"
                                                           R"("databaseEndpoint":"%1"})")
                                                .arg(server.baseUrl())
                                                .toUtf8());
        EXPECT_TRUE(config);
        return std::make_unique<RestDocumentStore>(*config, nullptr, home + "/cache.sqlite");
    }
    int requestCount() const { return int(server.requests().size()); }
};

// Runs each test below once per backend. Members are destroyed in reverse order, so m_store goes
// before the server inside m_backend that it talks to. Because the base class depends on a
// template parameter, the tests must reach members through this->.
template <typename Backend> class DocumentStoreContract : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        // The base class goes first because make() needs home() for its file paths.
        testsupport::IsolatedHome::SetUp();
        m_store = m_backend.make(home());
        // Short, so that the quiet wait of 200 in the listener test spans several polls.
        m_store->setListenerPollInterval(40);
    }

    // waitFor runs an event loop until the task has finished, so the tests read as straight-line
    // code while timers and sockets are still served.
    CloudResult<DocumentSnapshot> get(const QString& path) { return QCoro::waitFor(m_store->getDocument(path)); }
    CloudResult<void> set(const QString& path, const QVariantMap& data, bool merge = false)
    {
        return QCoro::waitFor(m_store->setData(path, data, merge));
    }
    CloudResult<void> update(const QString& path, const QVariantMap& data)
    {
        return QCoro::waitFor(m_store->updateData(path, data));
    }
    // A failed read is reported without ending the test and gives an empty map, so the caller's
    // field checks fail instead of dereferencing an error. A missing document does not count as a
    // failed read; tests that care about it ask exists().
    QVariantMap data(const QString& path)
    {
        auto snapshot = get(path);
        EXPECT_TRUE(snapshot.ok());
        return snapshot ? snapshot->data() : QVariantMap();
    }

    Backend m_backend;
    std::unique_ptr<DocumentStore> m_store;
};

using Backends = ::testing::Types<LocalBackend, RestBackend>;
TYPED_TEST_SUITE(DocumentStoreContract, Backends);

// Types matter here as well as values: an int is read back as qint64, a QDateTime as Timestamp and
// a QStringList as a plain list of variants. Code that reads documents has to expect the stored
// types, not the ones it wrote.
TYPED_TEST(DocumentStoreContract, SetThenGetKeepsEveryValueType)
{
    // A missing document is a successful read whose snapshot does not exist, not an error.
    EXPECT_FALSE(this->get("users/u1")->exists());
    // The 123 milliseconds make a loss of sub-second precision show up.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // Null is written as a nullptr variant, since the codec refuses an invalid QVariant. The byte
    // array needs its explicit length of 2 because its first byte is zero and would otherwise end
    // it.
    const QVariantMap written { { "s", QStringLiteral("text é") }, { "i", 42 }, { "d", 2.5 }, { "b", true },
        { "n", QVariant::fromValue(nullptr) }, { "when", when }, { "list", QStringList { "a", "b" } },
        { "map", QVariantMap { { "inner", qint64(-7) } } }, { "bytes", QByteArray("\x00\x01", 2) } };
    ASSERT_TRUE(this->set("users/u1", written));
    auto snapshot = this->get("users/u1");
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(snapshot->exists());
    EXPECT_EQ(snapshot->documentId(), QStringLiteral("u1"));
    const QVariantMap read = snapshot->data();
    EXPECT_EQ(read.value("s").toString(), QStringLiteral("text é"));
    EXPECT_EQ(read.value("i").metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(read.value("i").toLongLong(), 42);
    EXPECT_EQ(read.value("d").toDouble(), 2.5);
    EXPECT_EQ(read.value("b").toBool(), true);
    EXPECT_EQ(read.value("n").metaType(), QMetaType::fromType<std::nullptr_t>());
    EXPECT_EQ(read.value("when").value<Timestamp>(), Timestamp::fromDateTime(when));
    EXPECT_EQ(read.value("list").toList(), (QVariantList { "a", "b" }));
    EXPECT_EQ(read.value("map").toMap().value("inner").toLongLong(), -7);
    EXPECT_EQ(read.value("bytes").toByteArray(), QByteArray("\x00\x01", 2));
}

// A merge goes into nested maps key by key: prefs {a:1, b:2} merged with {b:20} gives {a:1, b:20},
// not {b:20}.
TYPED_TEST(DocumentStoreContract, MergeKeepsOtherFieldsAndPlainSetReplacesThem)
{
    ASSERT_TRUE(this->set(
        "users/u", { { "email", "" }, { "displayName", "Sam" }, { "prefs", QVariantMap { { "a", 1 }, { "b", 2 } } } }));
    ASSERT_TRUE(this->set("users/u", { { "blockedCount", 3 }, { "prefs", QVariantMap { { "b", 20 } } } }, true));
    QVariantMap doc = this->data("users/u");
    EXPECT_EQ(doc.value("displayName").toString(), QStringLiteral("Sam"));
    EXPECT_EQ(doc.value("blockedCount").toLongLong(), 3);
    EXPECT_EQ(doc.value("prefs").toMap(), (QVariantMap { { "a", qint64(1) }, { "b", qint64(20) } }));

    ASSERT_TRUE(this->set("users/u", { { "only", true } }));
    // Comparing the whole key list proves that every earlier field is gone, not just the ones a
    // test would think to name.
    EXPECT_EQ(this->data("users/u").keys(), QStringList { "only" });
}

// The delete marker makes sense where other fields survive the write. The merge uses it on a
// top-level field and the update on the dotted path nested.a, which leaves nested as {b:2}.
TYPED_TEST(DocumentStoreContract, FieldDeleteRemovesFieldsInMergeAndUpdateButNotInPlainSet)
{
    ASSERT_TRUE(this->set(
        "users/u", { { "personalReason", "x" }, { "keep", 1 }, { "nested", QVariantMap { { "a", 1 }, { "b", 2 } } } }));
    ASSERT_TRUE(this->set("users/u", { { "personalReason", FieldValue::fieldDelete() } }, true));
    ASSERT_TRUE(this->update("users/u", { { "nested.a", FieldValue::fieldDelete() } }));
    const QVariantMap doc = this->data("users/u");
    EXPECT_FALSE(doc.contains("personalReason"));
    EXPECT_TRUE(doc.contains("keep"));
    EXPECT_EQ(doc.value("nested").toMap(), (QVariantMap { { "b", qint64(2) } }));

    // Counting requests around the call shows that the refusal comes from the client itself and
    // not from the service.
    const int before = this->m_backend.requestCount();
    auto refused = this->set("users/u", { { "keep", FieldValue::fieldDelete() } });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), CloudError::InvalidArgument);
    EXPECT_EQ(this->m_backend.requestCount(), before);
}

TYPED_TEST(DocumentStoreContract, ServerTimestampAndArrayUnionAreAppliedByTheStore)
{
    // Two seconds of slack on both sides, because the fake cuts the current time down to whole
    // seconds before adding its counter, so a stamp can lie almost a second before the write.
    const Timestamp before = Timestamp::fromDateTime(QDateTime::currentDateTimeUtc().addSecs(-2));
    const QVariantMap streak { { "id", "S1" }, { "days", 3 },
        { "startDate", QDateTime::fromSecsSinceEpoch(1690000000, Qt::UTC) } };
    // The union meets a field that does not exist yet and starts from an empty list, leaving [S1].
    ASSERT_TRUE(this->set("users/u",
        { { "heardAboutUsAt", FieldValue::serverTimestamp() }, { "pastStreaks", FieldValue::arrayUnion({ streak }) } },
        true));
    // S1 is sent again unchanged and equals the stored element, so S2 alone is appended and the
    // list ends as [S1, S2]. This relies on the nested date being encoded the same way both times.
    ASSERT_TRUE(this->update("users/u",
        { { "pastStreaks", FieldValue::arrayUnion({ streak, QVariantMap { { "id", "S2" } } }) },
            { "blockedCount", 0 } }));
    const QVariantMap doc = this->data("users/u");
    const Timestamp stamped = doc.value("heardAboutUsAt").value<Timestamp>();
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, Timestamp::fromDateTime(QDateTime::currentDateTimeUtc().addSecs(2)));
    const QVariantList streaks = doc.value("pastStreaks").toList();
    ASSERT_EQ(streaks.size(), 2);
    EXPECT_EQ(streaks.at(0).toMap().value("id").toString(), QStringLiteral("S1"));
    EXPECT_EQ(streaks.at(0).toMap().value("startDate").value<Timestamp>(), Timestamp(1690000000, 0));
    EXPECT_EQ(streaks.at(1).toMap().value("id").toString(), QStringLiteral("S2"));
}

// An update of a missing document must fail and must also leave nothing behind, hence the read
// after the error. In the second half the dotted key m.y sets one entry inside m, so {x:1} becomes
// {x:1, y:2}.
TYPED_TEST(DocumentStoreContract, UpdateNeedsAnExistingDocumentAndChangesOnlyItsFields)
{
    auto missing = this->update("users/nobody", { { "blockedCount", 0 } });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), CloudError::NotFound);
    EXPECT_FALSE(this->get("users/nobody")->exists());

    ASSERT_TRUE(
        this->set("users/u", { { "email", "a@b.c" }, { "blockedCount", 5 }, { "m", QVariantMap { { "x", 1 } } } }));
    ASSERT_TRUE(this->update("users/u", { { "blockedCount", 0 }, { "m.y", 2 } }));
    const QVariantMap doc = this->data("users/u");
    EXPECT_EQ(doc.value("email").toString(), QStringLiteral("a@b.c"));
    EXPECT_EQ(doc.value("blockedCount").toLongLong(), 0);
    EXPECT_EQ(doc.value("m").toMap(), (QVariantMap { { "x", qint64(1) }, { "y", qint64(2) } }));
}

TYPED_TEST(DocumentStoreContract, DeleteAndAddWithAutomaticIdentifier)
{
    ASSERT_TRUE(this->set("users/u", { { "a", 1 } }));
    ASSERT_TRUE(QCoro::waitFor(this->m_store->deleteDocument("users/u")));
    EXPECT_FALSE(this->get("users/u")->exists());

    auto id = QCoro::waitFor(this->m_store->addDocument(
        "deletionSurveys", { { "uid", "u" }, { "createdAt", FieldValue::serverTimestamp() } }));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 20);
    // Reading under the returned identifier proves that the document was stored there. The
    // Timestamp type of createdAt shows that the marker was turned into a time and not stored as
    // it was.
    const QVariantMap doc = this->data("deletionSurveys/" + id.value());
    EXPECT_EQ(doc.value("uid").toString(), QStringLiteral("u"));
    EXPECT_EQ(doc.value("createdAt").metaType(), QMetaType::fromType<Timestamp>());
}

// Each change waits for its delivery before the next one is made. A polling store sees just the
// latest state, so two quick changes could arrive as one snapshot and the counts would no longer
// match.
TYPED_TEST(DocumentStoreContract, ListenerDeliversTheCurrentStateThenEveryChangeUntilRemoved)
{
    QList<CloudResult<DocumentSnapshot>> deliveries;
    ListenerRegistration registration = this->m_store->addSnapshotListener(
        "users/u", [&](const CloudResult<DocumentSnapshot>& r) { deliveries.append(r); });
    EXPECT_TRUE(deliveries.isEmpty()); // never from inside the registration
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 1; }));
    ASSERT_TRUE(deliveries[0]);
    EXPECT_FALSE(deliveries[0]->exists());

    ASSERT_TRUE(this->set("users/u", { { "streakStartDate", QDateTime::currentDateTimeUtc() } }));
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 2; }));
    EXPECT_TRUE(deliveries[1]->exists());
    ASSERT_TRUE(this->update("users/u", { { "blockedCount", 1 } }));
    ASSERT_TRUE(waitUntil([&] { return deliveries.size() == 3; }));
    EXPECT_EQ(deliveries[2]->data().value("blockedCount").toLongLong(), 1);

    // Nothing changed: polling goes on but delivers nothing new.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(deliveries.size(), 3);

    registration.remove();
    EXPECT_FALSE(registration.isActive());
    // A real change after remove(): an active listener would have reported it, so a count still at
    // 3 proves that the removal worked.
    ASSERT_TRUE(QCoro::waitFor(this->m_store->deleteDocument("users/u")));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(deliveries.size(), 3);
}

// A document path alternates collection and identifier, so it needs an even number of segments:
// "users" and "a/b/c" fail on that. The others have an empty segment, a dot segment or a name
// framed by double underscores.
TYPED_TEST(DocumentStoreContract, PathsThatCouldStepOutOfPlaceAreRefusedBeforeAnythingIsSent)
{
    for (const char* path :
        { "users", "users//x", "users/../x", "users/.", "a/b/c", "/users/x", "users/x/", "users/__x__" }) {
        auto read = this->get(QString::fromLatin1(path));
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error().code(), CloudError::InvalidArgument) << path;
        EXPECT_FALSE(this->set(QString::fromLatin1(path), { { "a", 1 } })) << path;
    }
    // The count covers the whole test so far, because gtest builds a new fixture and backend for
    // each test.
    EXPECT_EQ(this->m_backend.requestCount(), 0);
    // An identifier with odd characters is one segment and stays one.
    ASSERT_TRUE(this->set("users/a b%2F?#", { { "a", 1 } }));
    // Through REST the write carries the identifier in the body and the read carries it in the
    // URL. They meet only if the URL escapes it fully: a bare ? or # would cut the path short, and
    // an unescaped % would turn %2F into a slash.
    EXPECT_TRUE(this->get("users/a b%2F?#")->exists());
}

} // namespace

namespace {

// The user record's whole-record write and read back through each store.
TYPED_TEST(DocumentStoreContract, UserRecordSurvivesAMergedWholeRecordWrite)
{
    // Gives the merge a displayName to keep, as the user below leaves that field unset.
    ASSERT_TRUE(this->set("users/uid9", { { "displayName", "Stored Name" }, { "appVersion", "1.0" } }));
    User user;
    user.email = QString();
    user.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC);
    user.streakStartDate = user.createdAt;
    user.pastStreaks
        = QList<PastStreak> { { "A", user.createdAt.addDays(-9), user.createdAt, 9, 12960, QStringList { "x" } } };
    ASSERT_TRUE(this->set("users/uid9", user.toDocument(), true));
    auto snapshot = this->get("users/uid9");
    ASSERT_TRUE(snapshot);
    auto back = User::fromSnapshot(snapshot.value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, QStringLiteral("uid9"));
    EXPECT_EQ(back->displayName, QStringLiteral("Stored Name")); // kept by the merge
    // The name came from the earlier write and the id from the document's path, and the written
    // user had neither. With both cleared, one comparison covers the rest of the record.
    back->displayName.reset();
    back->id.reset();
    EXPECT_EQ(*back, user);
    // A missing document gives no user at all rather than one with empty fields.
    EXPECT_FALSE(User::fromSnapshot(this->get("users/none").value()));
}

} // namespace
