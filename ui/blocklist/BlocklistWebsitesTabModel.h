#pragma once

#include "webblock/ContentFilterError.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The Websites tab: the blocklist's own host names, added after they are
// normalised and checked, removed unless a block protects them, and handed
// to the network filter after each change.
class BlocklistWebsitesTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString newDomain READ newDomain WRITE setNewDomain NOTIFY newDomainChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY newDomainChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QStringList domains READ domains NOTIFY domainsChanged)
    Q_PROPERTY(QString exampleDomain READ exampleDomain CONSTANT)
public:
    static inline const QString kExample = QStringLiteral("example.com");
    static inline const QString kRemovalRefused = webblock::ContentFilterError::kWebsiteHeldText;

    explicit BlocklistWebsitesTabModel(QObject* parent = nullptr);

    QString newDomain() const { return m_newDomain; }
    void setNewDomain(const QString& text);
    bool canAdd() const;
    QString error() const { return m_error; }
    QStringList domains() const;
    static QString exampleDomain() { return kExample; }
    static QString invalidMessage();

    // The host a typed text is stored as; none when it is no domain. The
    // text is already trimmed and lower-cased.
    static std::optional<QString> normalizedDomain(const QString& text);

    Q_INVOKABLE void add();
    Q_INVOKABLE void remove(const QString& domain);

signals:
    void newDomainChanged();
    void errorChanged();
    void domainsChanged();

private:
    void setError(const QString& error);
    // Writes the filter's list and hands it over; asks for the filter's
    // installation first when it is not running and `install` is set.
    void handOverToFilter(bool install);

    QString m_newDomain;
    QString m_error;
};
