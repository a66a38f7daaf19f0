#pragma once

#include "FakeHttpServer.h"

#include <QJsonObject>

// The document database's REST API as a test needs it: GET of a document and
// :commit of one write with update mask, transforms and the must-exist
// precondition, over documents kept in memory in their JSON value form.
// Written from the API's description, independently of the client, so the
// client's requests are checked against what the service does with them.
class FakeFirestore {
public:
    explicit FakeFirestore(const QString& project = QStringLiteral("demo-project"));

    FakeHttpServer::Response handle(const FakeHttpServer::Request& request);
    QString prefix() const { return m_prefix; }
    QJsonObject fieldsOf(const QString& path) const { return m_documents.value(path).fields; }
    bool has(const QString& path) const { return m_documents.contains(path); }

private:
    struct Stored {
        QJsonObject fields;
        QString createTime;
        QString updateTime;
    };
    FakeHttpServer::Response commit(const QJsonObject& write);
    QJsonObject documentJson(const QString& path, const Stored& stored) const;
    QString nextTime();

    QString m_project;
    QString m_prefix;
    QHash<QString, Stored> m_documents;
    qint64 m_tick = 0;
};
