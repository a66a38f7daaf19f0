#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// View model of the account card: the avatar (photo, initials or the
// placeholder), the name line with its in-place editor, the e-mail line, and
// which account rows are offered. The page hands in whether an account is
// present, its e-mail and the photo key; the name and the sign-in methods
// come from the account manager, the photo from the profile image store.
class ProfileCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedOut READ isSignedOut WRITE setSignedOut NOTIFY inputsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputsChanged)
    Q_PROPERTY(QString photoKey READ photoKey WRITE setPhotoKey NOTIFY inputsChanged)
    Q_PROPERTY(QString nameLine READ nameLine NOTIFY displayChanged)
    Q_PROPERTY(bool nameLineMuted READ isNameLineMuted NOTIFY displayChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY displayChanged)
    Q_PROPERTY(QUrl photoUrl READ photoUrl NOTIFY displayChanged)
    Q_PROPERTY(bool showsSignIn READ showsSignIn NOTIFY displayChanged)
    Q_PROPERTY(bool showsChangeEmail READ showsChangeEmail NOTIFY displayChanged)
    Q_PROPERTY(bool showsAccountRows READ showsAccountRows NOTIFY displayChanged)
    Q_PROPERTY(bool editing READ isEditing NOTIFY editingChanged)
    Q_PROPERTY(QString editingName READ editingName WRITE setEditingName NOTIFY editingNameChanged)
public:
    static inline const QString kSignedOutPhotoKey = QStringLiteral("signed-out");

    explicit ProfileCardModel(QObject* parent = nullptr);

    bool isSignedOut() const { return m_signedOut; }
    void setSignedOut(bool signedOut);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString photoKey() const { return m_photoKey; }
    void setPhotoKey(const QString& key);

    // The name as the account manager resolves it; empty when there is none.
    QString shownName() const;
    QString nameLine() const;
    bool isNameLineMuted() const;
    QString initials() const;
    static QString initialsFor(const QString& shownName, const QString& email);
    QUrl photoUrl() const;
    bool showsSignIn() const { return m_signedOut; }
    bool showsChangeEmail() const;
    bool showsAccountRows() const { return !m_signedOut; }

    bool isEditing() const { return m_editing; }
    QString editingName() const { return m_editingName; }
    void setEditingName(const QString& name);

    Q_INVOKABLE void beginEditingName();
    // Save and Return: a name left after trimming spaces and tabs goes to
    // `nameCommitted`, even when it did not change; editing ends either way.
    Q_INVOKABLE void commitName();
    // Escape: editing ends and the name stays as it was.
    Q_INVOKABLE void cancelEditingName();
    // A photo file the user chose: scaled into the image store under the
    // photo key. False when it was not a readable image.
    Q_INVOKABLE bool pickPhoto(const QUrl& file);
    // The avatar's click: a modal file chooser, then `pickPhoto`.
    Q_INVOKABLE void choosePhoto();

signals:
    void inputsChanged();
    void displayChanged();
    void editingChanged();
    void editingNameChanged();
    void nameCommitted(const QString& name);

private:
    void watchAuthClient();

    bool m_signedOut = true;
    QString m_email;
    QString m_photoKey = kSignedOutPhotoKey;
    bool m_editing = false;
    QString m_editingName;
};
