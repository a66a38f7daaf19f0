#pragma once

#include "account/User.h"

#include "support/TestEnvironment.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class MacAppState;

// The settings area over the real account manager on the embedded backend
// (local auth session and document database in the test's home), a fresh
// passcode store and a fresh local note.
class SettingsFixture : public testsupport::IsolatedHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // An anonymous account with its record, as the account manager holds it.
    static User signIn();
    // The application's account state, once it follows the manager's record.
    static std::unique_ptr<MacAppState> appState();
    static std::optional<QVariantMap> document(const QString& uid);
    static void mergeIntoDocument(const QString& uid, const QVariantMap& fields);
    // Every later write to the document database fails, as a full disk does.
    static void breakDocumentWrites();
    // Sets the clock to a local date at noon and has the winter look re-read it.
    static void setDate(int year, int month, int day);
};
