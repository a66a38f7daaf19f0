/*
 * Installs Quorvanel's extension for GNOME Shell and finds out why it does not report. The status
 * path asks the shell for the extension's state, maps the number to a Setup and, if the shell
 * knows the extension, lets GNOME's global extensions switch override it. The install path must
 * copy the files first, then asks the shell to enable the extension, and turns to the
 * gnome-extensions tool when the shell does not confirm. No state is kept between calls;
 * everything comes from the bus, the disk and the bundled resources.
 */
#include "GnomeShellExtension.h"

#include "ProgramRunner.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroDBusPendingCall>

Q_LOGGING_CATEGORY(lcGnomeExtension, "com.quorvanel.GnomeShellExtension")

namespace platform {
namespace {

    // GNOME Shell's ExtensionState numbers.
    enum ShellState {
        kEnabled = 1,
        kDisabled = 2,
        kError = 3,
        kOutOfDate = 4,
        kInitialized = 6,
        kDisabling = 7,
        kUninstalled = 99,
    };

    // Milliseconds for each call, not for a whole operation: askShell makes up to two calls in a
    // row and so can wait about 20 seconds.
    constexpr int kCallTimeoutMs = 10000;
    constexpr int kToolTimeoutMs = 15000;

    // GCC 12 cannot compile QStringLiteral inside a coroutine: the texts and
    // messages the coroutines need are made here.
    QDBusMessage userExtensionsEnabledCall()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(GnomeShellExtension::kShellService,
            GnomeShellExtension::kShellPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        // Properties.Get takes the interface and then the property name, and answers with a
        // variant, which unwrap opens.
        m.setArguments({ GnomeShellExtension::kExtensionsInterface, QStringLiteral("UserExtensionsEnabled") });
        return m;
    }

    QString extensionsOffText()
    {
        return QStringLiteral("GNOME has extensions switched off. Turn on Extensions in GNOME's Extensions app, and "
                              "Quorvanel's extension runs.");
    }

    QDBusMessage shellCall(const QString& member, const QVariantList& arguments)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(GnomeShellExtension::kShellService,
            GnomeShellExtension::kShellPath, GnomeShellExtension::kExtensionsInterface, member);
        m.setArguments(arguments);
        return m;
    }

    QVariant unwrap(const QVariant& value)
    {
        // Without this a wrapped state number would convert to 0 and a wrapped error text to an
        // empty string.
        if (value.canConvert<QDBusVariant>())
            return value.value<QDBusVariant>().variant();
        return value;
    }

    // GNOME's texts may carry anything; the heartbeat and the card hold one
    // short line.
    QString oneLine(const QString& text)
    {
        QString line;
        for (const QChar c : text)
            line += c.isPrint() ? c : QLatin1Char(' ');
        // Runs after the replacement above, so that line breaks and tabs, by now spaces, collapse:
        // "a", a newline, a tab and "b" become "a b".
        line = line.simplified();
        // 200 characters pass unchanged; 201 are cut to 199 plus the ellipsis, so the result is
        // never longer than 200.
        if (line.size() > 200)
            line = line.left(199) + QChar(0x2026);
        return line;
    }

    QCoro::Task<bool> userExtensionsEnabled(QDBusConnection bus)
    {
        const QDBusMessage reply = co_await bus.asyncCall(userExtensionsEnabledCall(), kCallTimeoutMs);
        // A shell that does not say has them on, as GNOME does by default.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            co_return true;
        const QVariant value = unwrap(reply.arguments().first());
        // Only a real boolean false means off; a value of another type counts as on, like a failed
        // call above.
        co_return value.typeId() != QMetaType::Bool || value.toBool();
    }

    // GNOME Shell's answer to GetExtensionInfo, read into a status; none
    // when the state alone does not tell (the user extensions switch).
    struct ShellAnswer {
        // True when the shell knows the extension, and only then does askShell look at the global
        // switch. When false, the status is already final: Missing or NextLogin.
        bool known = false;
        GnomeShellExtension::Status status;
    };

    QVariantMap extensionInfo(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const QVariant first = reply.arguments().first();
        // Qt hands over a received dictionary as a QDBusArgument that still has to be read out;
        // toMap alone would give an empty map for it.
        if (first.canConvert<QDBusArgument>())
            return qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
        return first.toMap();
    }

} // namespace

QString GnomeShellExtension::token(Setup setup)
{
    switch (setup) {
    case Setup::Reporting:
        return {};
    case Setup::Missing:
        return QStringLiteral("missing");
    case Setup::NextLogin:
        return QStringLiteral("next-login");
    case Setup::Disabled:
        return QStringLiteral("disabled");
    case Setup::ExtensionsOff:
        return QStringLiteral("extensions-off");
    case Setup::OutOfDate:
        return QStringLiteral("out-of-date");
    case Setup::Failed:
        return QStringLiteral("error");
    case Setup::Silent:
        return QStringLiteral("silent");
    }
    return {};
}

GnomeShellExtension::Setup GnomeShellExtension::setupForToken(const QString& token)
{
    // Compares with what token returns, so the texts stand in one place. A new Setup value must be
    // added to this list too, or its token reads back as Reporting.
    for (Setup setup : { Setup::Missing, Setup::NextLogin, Setup::Disabled, Setup::ExtensionsOff, Setup::OutOfDate,
             Setup::Failed, Setup::Silent })
        if (token == GnomeShellExtension::token(setup))
            return setup;
    return Setup::Reporting;
}

QString GnomeShellExtension::userDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QStringLiteral("/gnome-shell/extensions/") + kUuid;
}

bool GnomeShellExtension::isInstalled()
{
    const QString metadata = QStringLiteral("gnome-shell/extensions/%1/metadata.json").arg(kUuid);
    // The metadata file stands for the whole extension, so an empty folder does not count. locate
    // also searches the system-wide data folders.
    return QFileInfo::exists(userDirectory() + QStringLiteral("/metadata.json"))
        || !QStandardPaths::locate(QStandardPaths::GenericDataLocation, metadata).isEmpty();
}

namespace {

    ShellAnswer readShellAnswer(const QDBusMessage& reply)
    {
        using Setup = GnomeShellExtension::Setup;
        const QVariantMap info = extensionInfo(reply);
        // An answer without a state gives 0, which no case below names, so it ends in the default
        // branch as Silent.
        const int state
            = info.contains(QStringLiteral("state")) ? unwrap(info.value(QStringLiteral("state"))).toInt() : 0;
        ShellAnswer answer;
        // A failed call also arrives here as an empty map, so the files on disk decide the answer
        // then.
        if (info.isEmpty() || state == kUninstalled) {
            // The shell read its folders when the session began.
            answer.status.setup = GnomeShellExtension::isInstalled() ? Setup::NextLogin : Setup::Missing;
            return answer;
        }
        answer.known = true;
        switch (state) {
        case kDisabled:
        case kInitialized:
        case kDisabling:
            answer.status.setup = Setup::Disabled;
            break;
        case kError:
            answer.status.setup = Setup::Failed;
            answer.status.detail = oneLine(unwrap(info.value(QStringLiteral("error"))).toString());
            break;
        case kOutOfDate:
            answer.status.setup = Setup::OutOfDate;
            break;
        case kEnabled:
        // State numbers not listed above are treated like an enabled extension: the shell reports
        // no obstacle, yet nothing was heard.
        default:
            answer.status.setup = Setup::Silent;
            break;
        }
        return answer;
    }

    QDBusMessage getExtensionInfoCall()
    {
        return shellCall(QStringLiteral("GetExtensionInfo"), { GnomeShellExtension::kUuid });
    }

    QDBusMessage enableExtensionCall()
    {
        return shellCall(QStringLiteral("EnableExtension"), { GnomeShellExtension::kUuid });
    }

    QString refusedText(const QDBusMessage& reply)
    {
        // Logs as well as building the text, so call it only when the refusal is the final result.
        // The log gets GNOME's message in full, the user the shortened line.
        qCWarning(lcGnomeExtension).noquote()
            << "Enabling the extension failed:" << reply.errorName() << reply.errorMessage();
        return QStringLiteral("GNOME Shell refused to turn the extension on: %1").arg(oneLine(reply.errorMessage()));
    }

    QString toolFailedText(const QByteArray& standardError)
    {
        const QString said = oneLine(QString::fromLocal8Bit(standardError));
        const QString text = said.isEmpty()
            ? QStringLiteral("gnome-extensions couldn't turn the extension on.")
            : QStringLiteral("gnome-extensions couldn't turn the extension on: %1").arg(said);
        qCWarning(lcGnomeExtension).noquote() << "Enabling the extension failed:" << text;
        return text;
    }

    // An empty result means the tool is not there; installAndEnable checks for that before running
    // it.
    QString extensionsTool() { return ProgramRunner::desktopProgram(QStringLiteral("gnome-extensions")); }

    QStringList enableArguments() { return { QStringLiteral("enable"), GnomeShellExtension::kUuid }; }

} // namespace

QCoro::Task<GnomeShellExtension::Status> GnomeShellExtension::askShell(QDBusConnection bus)
{
    const ShellAnswer answer = readShellAnswer(co_await bus.asyncCall(getExtensionInfoCall(), kCallTimeoutMs));
    // The global switch outranks the extension's own state: state 2 with the switch off gives
    // ExtensionsOff, not Disabled. An unknown extension skips the second call, since it must be
    // installed or loaded first.
    if (answer.known && !co_await userExtensionsEnabled(bus))
        co_return Status { Setup::ExtensionsOff, {} };
    co_return answer.status;
}

bool GnomeShellExtension::copyShippedFiles(QString* error)
{
    QString why;
    const bool copied = copyFiles(&why);
    if (!copied)
        qCWarning(lcGnomeExtension).noquote() << "Installing the extension failed:" << why;
    // Written on success too, which clears any text the caller's string held before.
    if (error)
        *error = why;
    return copied;
}

bool GnomeShellExtension::copyFiles(QString* error)
{
    const QString dir = userDirectory();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("Couldn't create the folder %1.").arg(dir);
        return false;
    }
    for (const QString& name : { QStringLiteral("metadata.json"), QStringLiteral("extension.js") }) {
        QFile source(QStringLiteral(":/quorvanel/platform/gnome-shell/") + kUuid + QLatin1Char('/') + name);
        // QSaveFile writes to a temporary file and replaces the target only at commit, so a reader
        // finds either the old file or the new one, never half of one.
        QSaveFile target(dir + QLatin1Char('/') + name);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)
            || target.write(source.readAll()) < 0 || !target.commit()) {
            if (error)
                *error = QStringLiteral("Couldn't write %1: %2.").arg(target.fileName(), target.errorString());
            return false;
        }
    }
    return true;
}

QCoro::Task<GnomeShellExtension::InstallResult> GnomeShellExtension::installAndEnable(QDBusConnection bus)
{
    // The outcome starts as Failed, so the paths below that set only the error text return a
    // failure.
    InstallResult result;
    if (!copyShippedFiles(&result.error))
        co_return result;
    const QDBusMessage reply = co_await bus.asyncCall(enableExtensionCall(), kCallTimeoutMs);
    // An error reply is kept apart from an answer of false. Both go on to the tool, but without
    // the tool the first is a failure and the second means InstalledOnly.
    const bool refused = reply.type() == QDBusMessage::ErrorMessage;
    if (!refused && !reply.arguments().isEmpty() && reply.arguments().first().toBool()) {
        // The shell's yes covers this extension alone. With the global switch off it still does
        // not run, so the outcome stays Failed and the text tells the user which switch to turn
        // on.
        if (co_await userExtensionsEnabled(bus))
            result.outcome = Outcome::Running;
        else
            result.error = extensionsOffText();
        co_return result;
    }
    // The shell does not know a folder that appeared after the login; the
    // tool records the extension as enabled for the next one.
    const QString tool = extensionsTool();
    if (tool.isEmpty()) {
        if (refused)
            result.error = refusedText(reply);
        else
            result.outcome = Outcome::InstalledOnly;
        co_return result;
    }
    const ProgramRunner::Result run = co_await ProgramRunner::runAsync(tool, enableArguments(), kToolTimeoutMs);
    // The tool's success settles the result even if the shell answered with an error before; that
    // error is then neither logged nor shown.
    if (run.succeeded()) {
        result.outcome = Outcome::NextLogin;
        co_return result;
    }
    result.error = toolFailedText(run.standardError);
    co_return result;
}

} // namespace platform
