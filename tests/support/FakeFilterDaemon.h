#pragma once

// A stand-in for the root filter daemon's control socket and for the
// service manager's answers, for tests of the content-filter manager and of
// the screens over it.
#include "platform/FilterManager.h"
#include "platform/SystemExtensionManager.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace testsupport {

// Stands in for the root daemon's control socket: the real daemon needs root
// (ContentFilterEndToEndRootTest runs it); this one records every save and
// can be told to hang, which the real one cannot.
class FakeFilterDaemon {
public:
    struct Save {
        bool enabled;
        QString domains;
        platform::FilterHold hold;
    };

    explicit FakeFilterDaemon(const QString& path)
        : m_path(path)
    {
        QLocalServer::removeServer(path);
        m_server.setSocketOptions(QLocalServer::WorldAccessOption);
        if (!m_server.listen(path))
            ADD_FAILURE() << "fake daemon cannot listen: " << m_server.errorString().toStdString();
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    serve(socket, *buffer);
                });
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    std::optional<platform::FilterConfiguration> configuration;
    QList<Save> saves;
    int loads = 0;
    bool hangOnSave = false;
    bool failLoads = false;
    QByteArray rules = "1";
    QByteArray rulesProblem = "none";
    // STATUS's "fileProblem"; empty leaves the key out, as an older daemon does.
    QByteArray fileProblem;
    // STATUS's "filtering"; empty follows the configuration's flag.
    QByteArray filtering;
    // Whether the daemon's process runs; a stopped one answers nothing. A
    // test ties it to its service manager's "is-active".
    std::function<bool()> running;

private:
    void serve(QLocalSocket* socket, QByteArray& buffer)
    {
        while (true) {
            const int nl = buffer.indexOf('\n');
            if (nl < 0)
                return;
            const QByteArray line = buffer.left(nl);
            if (running && !running()) {
                if (line == "LOAD")
                    ++loads;
                buffer.clear();
                socket->abort();
                return;
            }
            const QList<QByteArray> w = line.split(' ');
            if (w.value(0) == "SAVE") {
                const qsizetype length = w.value(3).toLongLong();
                platform::FilterConfiguration c;
                qsizetype heldLength = 0;
                for (const QByteArray& word : w.mid(4)) {
                    if (word.startsWith("held="))
                        heldLength = word.mid(5).toLongLong();
                    else if (word.startsWith("strict="))
                        c.hold.strictUntil = word.mid(7).toDouble();
                    else if (word.startsWith("list="))
                        c.hold.listUntil = word.mid(5).toDouble();
                    else if (word.startsWith("adult=")) {
                        c.hold.adult = true;
                        c.hold.adultUnlocksAt = word.mid(6).toDouble();
                    }
                }
                if (buffer.size() - nl - 1 < length + heldLength)
                    return;
                const QByteArray text = buffer.mid(nl + 1, length);
                c.hold.heldNames
                    = QString::fromUtf8(buffer.mid(nl + 1 + length, heldLength)).split(u'\n', Qt::SkipEmptyParts);
                buffer.remove(0, nl + 1 + length + heldLength);
                if (hangOnSave)
                    continue;
                c.enabled = w.value(1) == "1";
                c.updatedAt = w.value(2).toDouble();
                c.domains = QString::fromUtf8(text);
                configuration = c;
                saves.append({ c.enabled, c.domains, c.hold });
                socket->write("OK\n");
            } else {
                buffer.remove(0, nl + 1);
                if (line == "LOAD") {
                    ++loads;
                    if (failLoads) {
                        socket->write("ERR state unreadable\n");
                    } else if (!configuration) {
                        socket->write("NONE\n");
                    } else {
                        const QByteArray text = configuration->domains.toUtf8();
                        const platform::FilterHold& hold = configuration->hold;
                        QByteArray words;
                        if (hold.strictUntil > 0)
                            words += " strict=" + QByteArray::number(hold.strictUntil, 'f', 3);
                        if (hold.listUntil > 0)
                            words += " list=" + QByteArray::number(hold.listUntil, 'f', 3);
                        if (hold.adult)
                            words += " adult="
                                + (hold.adultUnlocksAt > 0 ? QByteArray::number(hold.adultUnlocksAt, 'f', 3) : "on");
                        socket->write("CONFIG " + QByteArray(configuration->enabled ? "1" : "0") + ' '
                            + QByteArray::number(configuration->updatedAt, 'f', 3) + ' '
                            + QByteArray::number(text.size()) + words + '\n' + text);
                    }
                } else if (line == "STATUS") {
                    const QByteArray on = configuration && configuration->enabled ? "1" : "0";
                    socket->write("STATUS enabled=" + on + " filtering=" + (filtering.isEmpty() ? on : filtering)
                        + " rules=" + rules + " rulesProblem=" + rulesProblem
                        + (fileProblem.isEmpty() ? QByteArray() : " fileProblem=" + fileProblem) + "\n");
                } else {
                    socket->write("ERR unknown request\n");
                }
            }
            socket->flush();
        }
    }

    QString m_path;
    QLocalServer m_server;
};

// systemctl and pkexec as the service manager would answer; a headless test
// machine has neither a filter unit nor a polkit agent.
struct FakeServiceManager {
    std::atomic<int> isEnabledExit { 0 };
    std::atomic<int> isActiveExit { 0 };
    std::atomic<int> pkexecExit { 0 };
    std::atomic<int> pkexecDelayMs { 0 };
    std::atomic<int> pkexecRuns { 0 };
    std::atomic<int> probeDelayMs { 0 };
    // What the command run through pkexec prints on a failure (systemd's
    // own words); set before the run.
    QByteArray pkexecStandardError;
    // A computer with everything the filter needs, the user not root (so
    // installs go through pkexec).
    platform::SystemExtensionManager::Host host {};

    // Installs this stand-in and its host; a daemon, when given, runs
    // while the service is active.
    void install(FakeFilterDaemon* daemon = nullptr)
    {
        auto& manager = platform::SystemExtensionManager::shared();
        manager.setRunner(runner());
        manager.setHostForTesting(host);
        if (daemon)
            daemon->running = [this] { return isActiveExit == 0; };
    }
    static void uninstall()
    {
        auto& manager = platform::SystemExtensionManager::shared();
        manager.setRunner({});
        manager.setHostForTesting(std::nullopt);
    }

    platform::SystemExtensionManager::Runner runner()
    {
        return [this](const QString& program, const QStringList& arguments) {
            platform::SystemExtensionManager::CommandResult r;
            r.started = true;
            if (program.endsWith(QLatin1String("/pkexec"))) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_pkexecArguments = arguments;
                }
                ++pkexecRuns;
                QThread::msleep(unsigned(pkexecDelayMs.load()));
                r.exitCode = pkexecExit;
                if (r.exitCode != 0)
                    r.standardError = pkexecStandardError;
                if (r.exitCode == 0) {
                    isEnabledExit = 0;
                    isActiveExit = 0;
                }
            } else if (arguments.value(0) == QLatin1String("is-enabled")) {
                QThread::msleep(unsigned(probeDelayMs.load()));
                r.exitCode = isEnabledExit;
            } else {
                r.exitCode = isActiveExit;
            }
            return r;
        };
    }

    // Forgets the prompts run so far.
    void forgetPrompts()
    {
        const std::lock_guard lock(m_mutex);
        m_pkexecArguments.clear();
        pkexecRuns = 0;
    }

    // What pkexec was last asked to run as root, program paths cut to
    // their names ("systemctl start …"); empty when it was not run.
    QStringList pkexecCommand() const
    {
        const std::lock_guard lock(m_mutex);
        QStringList command = m_pkexecArguments;
        if (!command.isEmpty())
            command.first() = command.first().section(u'/', -1);
        return command;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_pkexecArguments;
};

} // namespace testsupport
