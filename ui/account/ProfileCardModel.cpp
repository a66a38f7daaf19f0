#include "ProfileCardModel.h"

#include "account/MacProfileImageStore.h"
#include "account/UserManager.h"
#include "account/cloud/CloudBackend.h"

#include <QApplication>
#include <QFileDialog>
#include <QTextBoundaryFinder>

namespace {

QString firstCharacter(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : QString();
}

// Spaces and tabs only: a line break typed into the name stays.
QString trimHorizontal(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

ProfileCardModel::ProfileCardModel(QObject* parent)
    : QObject(parent)
{
    connect(this, &ProfileCardModel::inputsChanged, this, &ProfileCardModel::displayChanged);
    connect(&UserManager::shared(), &UserManager::currentUserChanged, this, &ProfileCardModel::displayChanged);
    connect(&MacProfileImageStore::shared(), &MacProfileImageStore::versionChanged, this,
        &ProfileCardModel::displayChanged);
    connect(&cloud::CloudBackend::shared(), &cloud::CloudBackend::backendChanged, this, [this] {
        watchAuthClient();
        emit displayChanged();
    });
    watchAuthClient();
}

void ProfileCardModel::watchAuthClient()
{
    // The sign-in methods change with the authentication user, which can
    // change without a new user record (a provider linked to the same uid).
    connect(&cloud::CloudBackend::shared().auth(), &cloud::AuthClient::currentUserChanged, this,
        &ProfileCardModel::displayChanged, Qt::UniqueConnection);
}

void ProfileCardModel::setSignedOut(bool signedOut)
{
    if (m_signedOut == signedOut)
        return;
    m_signedOut = signedOut;
    emit inputsChanged();
}

void ProfileCardModel::setEmail(const QString& email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit inputsChanged();
}

void ProfileCardModel::setPhotoKey(const QString& key)
{
    if (m_photoKey == key)
        return;
    m_photoKey = key;
    emit inputsChanged();
}

QString ProfileCardModel::shownName() const { return UserManager::shared().resolvedDisplayName().value_or(QString()); }

QString ProfileCardModel::nameLine() const
{
    const QString name = shownName();
    if (!name.isEmpty())
        return name;
    return m_signedOut ? QStringLiteral("Not signed in") : QStringLiteral("Add your name");
}

bool ProfileCardModel::isNameLineMuted() const { return shownName().isEmpty() && !m_signedOut; }

QString ProfileCardModel::initials() const { return initialsFor(shownName(), m_email); }

QString ProfileCardModel::initialsFor(const QString& shownName, const QString& email)
{
    QString result;
    const QStringList words = shownName.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size() && i < 2; ++i)
        result += firstCharacter(words.at(i)).toUpper();
    if (!result.isEmpty())
        return result;
    for (const QChar c : email) {
        if (c.isLetter())
            return QString(c).toUpper();
    }
    return {};
}

QUrl ProfileCardModel::photoUrl() const
{
    const QUrl url = MacProfileImageStore::shared().imageUrl(m_photoKey);
    if (url.isEmpty())
        return url;
    // A new photo is stored under the same file name: the version makes the
    // image element load it again instead of its cached copy.
    QUrl versioned = url;
    versioned.setQuery(QStringLiteral("v=%1").arg(MacProfileImageStore::shared().version()));
    return versioned;
}

bool ProfileCardModel::showsChangeEmail() const
{
    if (m_signedOut)
        return false;
    UserManager& manager = UserManager::shared();
    if (manager.hasAppleOrGoogleProvider())
        return false;
    // A local guest has no sign-in and an anonymous one no address: a change
    // of address could only fail for them.
    const auto user = manager.currentAuthUser();
    return user && !user->isAnonymous;
}

void ProfileCardModel::setEditingName(const QString& name)
{
    if (m_editingName == name)
        return;
    m_editingName = name;
    emit editingNameChanged();
}

void ProfileCardModel::beginEditingName()
{
    setEditingName(shownName());
    if (!m_editing) {
        m_editing = true;
        emit editingChanged();
    }
}

void ProfileCardModel::commitName()
{
    const QString name = trimHorizontal(m_editingName);
    if (!name.isEmpty())
        emit nameCommitted(name);
    if (m_editing) {
        m_editing = false;
        emit editingChanged();
    }
}

void ProfileCardModel::cancelEditingName()
{
    setEditingName(shownName());
    if (m_editing) {
        m_editing = false;
        emit editingChanged();
    }
}

bool ProfileCardModel::pickPhoto(const QUrl& file)
{
    return MacProfileImageStore::shared().savePickedPhoto(m_photoKey, file);
}

void ProfileCardModel::choosePhoto()
{
    // The chooser is a widget dialog: only the application has the widget
    // side; a view without it (the gallery, tests) hands files to pickPhoto.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QFileDialog dialog(nullptr, QString::fromLatin1(MacProfileImageStore::kPickerTitle));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QString::fromLatin1(MacProfileImageStore::kPickerButton));
    dialog.setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.tif *.tiff)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return;
    pickPhoto(dialog.selectedUrls().constFirst());
}
