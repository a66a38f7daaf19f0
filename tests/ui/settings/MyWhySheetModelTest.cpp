// The my-why sheet against the real local profile and account manager on the
// embedded backend.
#include "ui/settings/MyWhySheetModel.h"

#include "SettingsFixture.h"

#include "account/MacLocalProfile.h"
#include "account/UserManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Each test builds its own sheets over the shared profile and account manager, so a note saved
// through one sheet can be seen by the next.
class MyWhySheetModelTest : public SettingsFixture {
protected:
    static MacLocalProfile& profile() { return MacLocalProfile::shared(); }
    // Saves and waits until the sheet asked to close; `saving` must still be
    // on when it does.
    static void saveAndClose(MyWhySheetModel& sheet)
    {
        // The spy and the handler are connected before save(), so a close that comes during the
        // call is not missed.
        QSignalSpy closed(&sheet, &MyWhySheetModel::closed);
        bool savingAtClose = false;
        QObject::connect(&sheet, &MyWhySheetModel::closed, [&] { savingAtClose = sheet.isSaving(); });
        sheet.save();
        // A failure here leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(testsupport::waitUntil([&] { return closed.count() == 1; }));
        EXPECT_TRUE(savingAtClose);
        EXPECT_FALSE(sheet.isSaving());
    }
};

// Saves three notes in a row for one signed-in user. Only the ends are trimmed, so the blank line
// between "For my kids" and "and me" stays.
TEST_F(MyWhySheetModelTest, SavesTheTrimmedTextWithItsInnerLineBreaks)
{
    struct Case {
        const char* typed;
        const char* stored;
    };
    // The order matters: the first case puts a note in the record, so the whitespace-only case
    // after it has to remove that note.
    const Case cases[] = {
        { "\n\n  For my kids\n\nand me \n", "For my kids\n\nand me" },
        { " \n \t", "" },
        { "", "" },
    };
    const User user = signIn();
    for (const Case& c : cases) {
        MyWhySheetModel sheet;
        sheet.setText(QString::fromUtf8(c.typed));
        saveAndClose(sheet);
        EXPECT_EQ(profile().localReason(), QString::fromUtf8(c.stored)) << c.typed;
        EXPECT_FALSE(profile().hasPendingSync());
        const auto record = document(*user.id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value("personalReason").toString(), QString::fromUtf8(c.stored));
        // An empty note means no field at all. The line above cannot tell the two apart, because a
        // missing value also reads as an empty string.
        EXPECT_EQ(record->contains("personalReason"), *c.stored != '\0');
    }
}

TEST_F(MyWhySheetModelTest, LoadsThePendingLocalNoteOverTheRecordsNote)
{
    const User user = signIn();
    MyWhySheetModel empty;
    empty.load();
    EXPECT_EQ(empty.text(), "");

    // Writes the account's record directly, so the user has to be fetched again and applied to the
    // profile before a sheet can load the note.
    mergeIntoDocument(*user.id, { { "personalReason", QStringLiteral("  From the account ") } });
    QCoro::waitFor(UserManager::shared().fetchUser(*user.id));
    profile().applyUser(*UserManager::shared().currentUser());
    MyWhySheetModel fromRecord;
    fromRecord.load();
    EXPECT_EQ(fromRecord.text(), "From the account");

    // With account writes failing, the typed note stays pending here while the record keeps its
    // old one. The reopened sheet must then show the local text.
    breakDocumentWrites();
    MyWhySheetModel editing;
    editing.setText(QStringLiteral("Typed here"));
    saveAndClose(editing);
    MyWhySheetModel reopened;
    reopened.load();
    EXPECT_EQ(reopened.text(), "Typed here");
}

TEST_F(MyWhySheetModelTest, AFailedAccountCopyClosesTheSheetLogsAndKeepsTheNotePending)
{
    const User user = signIn();
    breakDocumentWrites();
    // A message handler is a plain function pointer, so its lambda cannot capture and needs a
    // static list. The list outlives the test, hence the clear.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
              if (type == QtWarningMsg && QByteArray(context.category) == "com.quorvanel.MyWhySheet")
                  warnings << text;
          });
    MyWhySheetModel sheet;
    sheet.setText(QStringLiteral(" Sleep better "));
    saveAndClose(sheet);
    // The earlier handler goes back before the checks, so a failed check cannot leave this one
    // installed.
    qInstallMessageHandler(previous);

    // One warning for the failed copy, while the sheet still closes and the trimmed note remains
    // as the reason in effect.
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(profile().localReason(), "Sleep better");
    EXPECT_TRUE(profile().hasPendingSync());
    EXPECT_EQ(profile().effectiveReason(UserManager::shared().currentUser()), QStringLiteral("Sleep better"));
    EXPECT_FALSE(document(*user.id)->contains("personalReason"));
}

TEST_F(MyWhySheetModelTest, SignedOutTheNoteIsKeptHereAndASecondSaveWaitsForTheFirst)
{
    MyWhySheetModel sheet;
    QSignalSpy closed(&sheet, &MyWhySheetModel::closed);
    // A second click that lands while the first save is still running.
    QObject::connect(&sheet, &MyWhySheetModel::closed, &sheet, [&] { sheet.save(); });
    sheet.setText(QStringLiteral("Only here"));
    // closed arrives while saving is still on, so the save() made from its handler has to be
    // ignored. If it ran, it would close the sheet a second time.
    sheet.save();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet.isSaving(); }));
    // Gives a wrongly started second save time to show up in the count.
    testsupport::settle(30);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(profile().localReason(), "Only here");
    // With nobody signed in there is no account to copy to, so the note stays pending.
    EXPECT_TRUE(profile().hasPendingSync());
}

} // namespace
