// The installed-application scan over 2,000 desktop entries, as a large
// system with flatpak exports may have.
#include "engine/MacBlocklistManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& fixture()
{
    static QTemporaryDir dir;
    // The initialiser of a static runs once, so the files are written on the first call and later
    // calls only return the folder.
    static const bool made = [] {
        QDir().mkpath(dir.path() + "/applications/vendor");
        // Every fourth entry goes into the vendor subfolder, 500 of the 2,000, so a scan must
        // descend to find them all: app4 is in vendor, app5 is not.
        for (int i = 0; i < 2000; ++i) {
            QFile f(dir.path()
                + QStringLiteral("/applications/%1app%2.desktop")
                      .arg(i % 4 == 0 ? QStringLiteral("vendor/") : QString())
                      .arg(i));
            f.open(QIODevice::WriteOnly);
            // One arg call fills all four %1 markers; %u has no digit, so it stays in the Exec
            // line as a literal field code.
            f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=App %1\nName[de]=Anwendung %1\n"
                                   "Comment=Something to do\nExec=app%1 %u\nIcon=app%1\nCategories=Utility;\n")
                        .arg(i)
                        .toUtf8());
        }
        return true;
    }();
    (void)made;
    return dir;
}

void BM_ScanTwoThousandDesktopFiles(benchmark::State& state)
{
    // The data home names a folder that is never created, which keeps the user's own entries out
    // of the count.
    qputenv("XDG_DATA_HOME", (fixture().path() + "/none").toLocal8Bit());
    qputenv("XDG_DATA_DIRS", fixture().path().toLocal8Bit());
    qputenv("QUORVANEL_HOME", fixture().path().toLocal8Bit());
    qsizetype found = 0;
    for (auto _ : state)
        found = MacBlocklistManager::scanApplicationFolders().size();
    state.counters["apps"] = double(found);
}
BENCHMARK(BM_ScanTwoThousandDesktopFiles)->Unit(benchmark::kMillisecond);

} // namespace
