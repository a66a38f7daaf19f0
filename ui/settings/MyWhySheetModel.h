#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// View model of the sheet where the user writes the personal note. It holds
// nothing itself: it loads the note to show from the local profile and hands
// the trimmed text back to it. The sheet closes once the hand-over ended,
// whatever its outcome: the local profile has kept the note on this computer
// and sends it again later when the account's copy failed.
class MyWhySheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    Q_PROPERTY(QString caption READ caption CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
public:
    explicit MyWhySheetModel(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool isSaving() const { return m_saving; }

    QString caption() const { return QStringLiteral("MY WHY"); }
    QString title() const { return QStringLiteral("My Why"); }
    QString description() const;

    // Fills the editor with the note shown elsewhere (empty without one).
    Q_INVOKABLE void load();
    Q_INVOKABLE void save() { saveNote(); }
    QCoro::Task<> saveNote();

signals:
    void textChanged();
    void savingChanged();
    // The sheet goes away; emitted before `saving` falls back to false.
    void closed();

private:
    void setSaving(bool saving);

    QString m_text;
    bool m_saving = false;
};
