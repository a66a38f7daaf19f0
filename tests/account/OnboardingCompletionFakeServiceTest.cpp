// The completion against a fake of the authentication and document services
// on 127.0.0.1 (no real service can run here), through the real account
// manager and REST clients, with a recording cloud-analytics sink.
#include "account/OnboardingCompletion.h"

#include "FakeCloudServiceFixture.h"
#include "account/CloudAnalyticsSink.h"
#include "account/MacLocalProfile.h"
#include "account/MacOnboardingDraft.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "engine/MacContentProtectionManager.h"
#include "platform/Keychain.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using platform::UserDefaults;
using testsupport::settle;

namespace {

// Adds to the fake service fixture what these tests need: a signed-in start, and views of what was
// merged into the user record.
class OnboardingCompletionFakeServiceTest : public FakeCloudServiceFixture {
protected:
    void SetUp() override
    {
        FakeCloudServiceFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked here before going on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // These objects are shared by the whole process, so they are reloaded to drop what an
        // earlier test left in memory and to match the storage of this one.
        UserManager::shared().reload();
        MacLocalProfile::shared().reloadFromDefaults();
        MacContentProtectionManager::shared().restoreAsAtStart();
        settle(30);
    }

    void signIn()
    {
        ASSERT_EQ(QCoro::waitFor(UserManager::shared().ensureSignedInAndSync(false)).id, "uidA");
        // Signing in can cause requests and events of its own. They are given time to arrive and
        // are then cleared, so that later checks see only what the onboarding upload sends.
        settle(300);
        m_server.clearRequests();
        m_events.clear();
    }
    // The field paths of each merge into users/uidA, sorted.
    QList<QStringList> mergeMasks() const
    {
        // The mask names the fields a write touches, not those it stores: a path in the mask with
        // no value in the document removes that field. That is how an earlier detail gets deleted.
        QList<QStringList> masks;
        for (const QJsonObject& w : writesOf("users/uidA")) {
            QStringList mask;
            for (const QJsonValue& path : w.value("updateMask").toObject().value("fieldPaths").toArray())
                mask << path.toString();
            // Fields filled in by the server come as transforms and not in the mask, so both lists
            // are joined to get the full set of touched fields.
            for (const QJsonValue& t : w.value("updateTransforms").toArray())
                mask << t.toObject().value("fieldPath").toString();
            mask.removeDuplicates();
            mask.sort();
            masks << mask;
        }
        return masks;
    }
    QJsonObject stored() const { return m_firestore.fieldsOf("users/uidA"); }
    // Gives an empty string for a missing field as well as for an empty one, so a caller that
    // cares about the difference must also ask whether the field is there.
    static QString text(const QJsonObject& fields, const char* key)
    {
        return fields.value(key).toObject().value("stringValue").toString();
    }
};

// Kept in sorted order, because it is also compared directly with the sorted masks.
const QStringList kAlways { "appBuild", "appVersion", "hasCompletedOnboarding", "hoursPerDay", "lastActiveAt",
    "macPainPoints", "platform" };

// Takes the first list by value, so the shared constant stays as it is, and sorts again since the
// added names belong between the others.
QStringList with(QStringList fields, const QStringList& more)
{
    fields << more;
    fields.sort();
    return fields;
}

TEST_F(OnboardingCompletionFakeServiceTest, AnswersAreMergedIntoTheRecordAndTheSourceIsReported)
{
    signIn();
    // At 150 characters it is longer than the event allows: the event carries the first 100, while
    // the record keeps the full text.
    const QString longDetail = QString(150, QChar('d'));
    struct Case {
        const char* what;
        QString heard, other, reason;
        QStringList pains;
        QStringList mask;
        std::optional<QVariantMap> event;
        QString storedDetail; // empty: the field must be gone
    };
    // The order of the cases matters, because the record is not reset between them. The first
    // stores a detail, and the second can only show its removal because of that.
    const Case cases[] = {
        { "other with a long detail and a reason", "other", longDetail, "Sleep on time", { "adult", "night" },
            with(kAlways,
                { "heardAboutUsAt", "heardAboutUsDetail", "heardAboutUsSource", "personalReason", "reasonDate" }),
            QVariantMap { { "source", "other" }, { "platform", "linux" }, { "detail", longDetail.left(100) } },
            longDetail },
        { "tiktok removes an earlier detail", "tiktok", "ignored", "", {},
            with(kAlways, { "heardAboutUsAt", "heardAboutUsDetail", "heardAboutUsSource" }),
            QVariantMap { { "source", "tiktok" }, { "platform", "linux" } }, "" },
        { "other without a detail", "other", "", "", {},
            with(kAlways, { "heardAboutUsAt", "heardAboutUsDetail", "heardAboutUsSource" }),
            QVariantMap { { "source", "other" }, { "platform", "linux" } }, "" },
        { "no answers at all", "", "", "", {}, kAlways, std::nullopt, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.clearRequests();
        m_events.clear();
        QCoro::waitFor(OnboardingCompletion::uploadOnboardingAnswers(c.heard, c.other, c.reason, 3.5, c.pains));

        // Comparing the whole list also proves that the answers went out in a single merge.
        ASSERT_EQ(mergeMasks(), QList<QStringList> { c.mask });
        const QJsonObject fields = stored();
        EXPECT_TRUE(fields.value("hasCompletedOnboarding").toObject().value("booleanValue").toBool());
        EXPECT_EQ(fields.value("hoursPerDay").toObject().value("doubleValue").toDouble(), 3.5);
        EXPECT_EQ(
            fields.value("macPainPoints").toObject().value("arrayValue").toObject().value("values").toArray().size(),
            c.pains.size());
        EXPECT_EQ(text(fields, "platform"), "linux");
        EXPECT_TRUE(fields.contains("lastActiveAt"));
        EXPECT_TRUE(fields.contains("createdAt")) << "the record itself is kept";
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(text(fields, "personalReason"), c.reason);
        }
        if (!c.heard.isEmpty()) {
            EXPECT_EQ(text(fields, "heardAboutUsSource"), c.heard);
        }
        EXPECT_EQ(text(fields, "heardAboutUsDetail"), c.storedDetail);
        // The text helper cannot tell an empty detail from a removed one, so the presence of the
        // field is checked too.
        EXPECT_EQ(fields.contains("heardAboutUsDetail"), !c.storedDetail.isEmpty());

        // An empty source must produce no event at all, not an event with an empty source.
        if (c.event) {
            ASSERT_EQ(m_events.size(), 1);
            EXPECT_EQ(m_events.first().first, "acquisition_source_selected");
            EXPECT_EQ(m_events.first().second, *c.event);
        } else {
            EXPECT_TRUE(m_events.isEmpty());
        }
    }
}

TEST_F(OnboardingCompletionFakeServiceTest, WithoutACloudUserTheEventIsSentButNothingIsWritten)
{
    // Set before the first sign-in of the test, so the upload's own attempt to get a cloud user is
    // the one that fails.
    m_authDown = true; // the account manager falls back to a local guest
    QCoro::waitFor(OnboardingCompletion::uploadOnboardingAnswers("youtube", "", "Be present", 2.5, { "work" }));
    EXPECT_TRUE(mergeMasks().isEmpty());
    EXPECT_FALSE(m_firestore.has("users/uidA"));
    ASSERT_FALSE(m_events.isEmpty());
    EXPECT_EQ(m_events.first().first, "acquisition_source_selected");
}

TEST_F(OnboardingCompletionFakeServiceTest, NoCloudUserYetSignsInFirstThenWrites)
{
    QCoro::waitFor(OnboardingCompletion::uploadOnboardingAnswers("", "", "", 1, {}));
    // The sign-in may write to the record first, so only the last merge is taken as the one with
    // the answers.
    EXPECT_EQ(mergeMasks().last(), kAlways);
}

TEST_F(OnboardingCompletionFakeServiceTest, ARefusedWriteIsSwallowedAndTheAnswersStay)
{
    signIn();
    auto& draft = MacOnboardingDraft::shared();
    draft.reload();
    draft.setHeardAboutUs("friend");
    draft.setWantsAdultSites(false);
    // Refused only after signing in, so that the failure hits the write of the answers and not the
    // sign-in.
    m_refuseWrites = true;
    // The work goes on after finish() is called, and this signal marks its end even when the write
    // was refused.
    QSignalSpy done(&draft, &MacOnboardingDraft::completionFinished);
    draft.finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.count() == 1; }));
    // The refused merge did reach the server, and it was not sent a second time before completion
    // was reported.
    EXPECT_EQ(mergeMasks().size(), 1);
    EXPECT_EQ(UserDefaults::standard().stringValue(OnboardingAnswers::kHeardAboutKey), "friend");
    // Follows from the wish being set to false above; the next test leaves it on and expects the
    // opposite.
    EXPECT_FALSE(MacContentProtectionManager::shared().isEnabled());
}

TEST_F(OnboardingCompletionFakeServiceTest, TheAdultSitesWishTurnsProtectionOnAndTheReasonBecomesTheNote)
{
    signIn();
    auto& draft = MacOnboardingDraft::shared();
    draft.reload();
    // With nothing stored the wish is on after a reload, so the test needs no call to set it.
    ASSERT_TRUE(draft.wantsAdultSites());
    draft.setPersonalWhy("  Finish my degree \n");
    ASSERT_FALSE(MacContentProtectionManager::shared().isEnabled());
    QSignalSpy done(&draft, &MacOnboardingDraft::completionFinished);
    draft.finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.count() == 1; }));
    EXPECT_TRUE(MacContentProtectionManager::shared().isEnabled());
    EXPECT_EQ(UserDefaults::standard().boolValue(MacContentProtectionManager::kEnabledKey), true);
    // The surrounding blanks and the line break are gone both from the local note and from the
    // uploaded reason.
    EXPECT_EQ(MacLocalProfile::shared().localReason(), "Finish my degree");
    EXPECT_EQ(text(stored(), "personalReason"), "Finish my degree");
}

} // namespace
