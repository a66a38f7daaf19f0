#pragma once

#include "../focus/FocusFixture.h"

// The blocklist editor over the real managers (as the blocking page's
// tests have them), with the installed apps read from a folder of desktop
// entries and their icons made for the test.
class BlocklistFixture : public FocusFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes applications/<id>.desktop under the fixture's data folder.
    void writeApp(const QString& id, const QString& name, const QString& extra = {}) const;
    // Scans the fixture's folders and waits for the result.
    static void scan();
    // Points the scan at an empty folder.
    void useNoApps() const;
    static BlocklistApp installed(const QString& id);

    QString dataDir() const { return home() + QStringLiteral("/xdg"); }

private:
    QByteArray m_dataDirs;
    QByteArray m_dataHome;
};
