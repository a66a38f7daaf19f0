// Writes every registered screen state to <out>/<screen>-<state>.png, or with
// --audit checks what a screen reader gets of each (AccessibilityAudit.h). Each
// state is drawn by a child process of its own with a fresh QUORVANEL_HOME,
// so no state sees another's store or managers.
#include "AccessibilityAudit.h"
#include "GalleryRenderer.h"
#include "ScreenGallery.h"

#include <QAccessible>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Loads one state in this process, as its own child process does, and
// hands the drawn window to `use`.
int withState(const QString& name, bool accessible, const std::function<int(GalleryRenderer&)>& use)
{
    const GalleryState* state = ScreenGallery::all().find(name);
    if (!state) {
        fprintf(stderr, "no such state: %s\n", qPrintable(name));
        // Exit code 2 means the name matched nothing; 1 is kept for a state that exists but did
        // not load, save or pass.
        return 2;
    }
    // As under a screen reader, accessibility is on before any item is made.
    if (accessible)
        QAccessible::setActive(true);
    GalleryRenderer::wireServices();
    // Lives on this stack frame, so `use` must be done with the window before it returns; its
    // result becomes the exit code.
    GalleryRenderer renderer(*state);
    QString error;
    if (!renderer.load(&error)) {
        fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
        return 1;
    }
    return use(renderer);
}

int renderOne(const QString& name, const QString& outDir)
{
    return withState(name, false, [&](GalleryRenderer& renderer) {
        const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
        // The .png suffix picks the format. Saving does not create the folder: the parent run
        // makes it beforehand, so a direct --render-one needs one that exists.
        if (!renderer.grab().save(file)) {
            fprintf(stderr, "%s: cannot write %s\n", qPrintable(name), qPrintable(file));
            return 1;
        }
        printf("%s\n", qPrintable(file));
        return 0;
    });
}

int auditOne(const QString& name)
{
    return withState(name, true, [&](GalleryRenderer& renderer) {
        const accessibilityaudit::Result result = accessibilityaudit::audit(*renderer.view());
        for (const QString& problem : result.problems)
            printf("%s: %s\n", qPrintable(name), qPrintable(problem));
        printf("%s: %d controls, %d faults\n", qPrintable(name), result.controls, int(result.problems.size()));
        // Output to a pipe or file is buffered, so it is pushed out before the window is torn
        // down.
        fflush(stdout);
        return result.problems.isEmpty() ? 0 : 1;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the screens of Quorvanel in their named states."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the pictures."),
        QStringLiteral("dir"), QStringLiteral("screens"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the states and quit."));
    const QCommandLineOption one(
        QStringLiteral("render-one"), QStringLiteral("Draw one state in this process."), QStringLiteral("name"));
    const QCommandLineOption audit(QStringLiteral("audit"),
        QStringLiteral("Check each state's accessibility tree instead of drawing it; fails on any fault."));
    const QCommandLineOption auditState(
        QStringLiteral("audit-one"), QStringLiteral("Check one state in this process."), QStringLiteral("name"));
    parser.addOptions({ out, list, one, audit, auditState });
    parser.addPositionalArgument(
        QStringLiteral("names"), QStringLiteral("Screens or screen-state names (all when none)."));
    // Ends the process itself for --help and for an unknown option, so the code below sees only
    // valid options.
    parser.process(app);

    const QString outDir = parser.value(out);
    // The two single-state modes are the child's side of the loop below. They return first, so a
    // child never starts children of its own.
    if (parser.isSet(one))
        return renderOne(parser.value(one), outDir);
    if (parser.isSet(auditState))
        return auditOne(parser.value(auditState));

    // The order is that of registration, not of the arguments, and a state matched by both its
    // screen and its full name is taken once.
    const QList<const GalleryState*> chosen = ScreenGallery::all().select(parser.positionalArguments());
    // Comes before the check for an empty choice: --list with names that match nothing prints
    // nothing and still succeeds.
    if (parser.isSet(list)) {
        for (const GalleryState* s : chosen)
            printf("%s\n", qPrintable(s->name()));
        return 0;
    }
    if (chosen.isEmpty()) {
        fprintf(stderr, "no state matches %s\n", qPrintable(parser.positionalArguments().join(QLatin1Char(' '))));
        return 2;
    }
    const bool auditing = parser.isSet(audit);
    if (!auditing)
        QDir().mkpath(outDir);
    int failures = 0;
    for (const GalleryState* s : chosen) {
        // Made anew in each pass and deleted at its end. `child` is declared later, so it is
        // destroyed before its folder goes.
        QTemporaryDir home;
        // Starts from the inherited environment so that the display and Qt settings still reach
        // the child; just the variables set below differ.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVANEL_HOME"), home.path());
        // The machine's own applications and desktop settings stay out of
        // the pictures.
        env.insert(QStringLiteral("HOME"), home.path());
        // An inherited XDG variable would win over the new HOME, so each is set as well.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("system")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Runs this same executable. The child keeps the working directory, so a relative folder
        // such as the default "screens" means the same place in both.
        child.start(QCoreApplication::applicationFilePath(),
            auditing ? QStringList { QStringLiteral("--audit-one"), s->name() }
                     : QStringList { QStringLiteral("--render-one"), s->name(), QStringLiteral("--out"), outDir });
        // Waits up to 120000 ms, two minutes. False also covers a child that never started, and
        // the exit status is read only after a finish. A failed state is counted and the loop goes
        // on to the next.
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            fprintf(stderr, "%s failed\n", qPrintable(s->name()));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
