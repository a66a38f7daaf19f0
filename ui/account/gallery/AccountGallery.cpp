// The account screens in the gallery: the sign-in screen idle, in its
// create-account mode, waiting for the browser and after a failure; the
// account card signed out, with a Google account and with an e-mail account;
// both account sheets showing a refusal. Accounts are seeded as a kept
// sign-in of a service that does not answer, so nothing leaves the computer.
#include "tools/screens/ScreenGallery.h"

#include "account/GoogleSignInClient.h"
#include "account/MacProfileImageStore.h"
#include "account/UserManager.h"
#include "account/cloud/AuthUser.h"
#include "account/cloud/CloudBackend.h"
#include "account/cloud/RestAuthClient.h"
#include "platform/Keychain.h"
#include "ui/account/ChangeEmailViewModel.h"
#include "ui/account/DeleteAccountViewModel.h"
#include "ui/account/SignInViewModel.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>

namespace {

// One id for the seeded user, the stored photo and the card's photoKey, so the card looks up the
// photo that seedPhoto saved.
constexpr const char* kUid = "gallery-user";

// A service on a closed port: every request fails at once.
void useSilentService()
{
    const QString path = qEnvironmentVariable("QUORVANEL_HOME") + QStringLiteral("/gallery-cloud.json");
    QFile file(path);
    // WriteOnly empties an existing file, so seeding several states rewrites the same settings and
    // never appends to them.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(R"({"projectId":"gallery","apiKey":"k","authEndpoint":"http://127.0.0.1:9",)"
                   R"("tokenEndpoint":"http://127.0.0.1:9/st","databaseEndpoint":"http://127.0.0.1:9",)"
                   R"("googleClientId":"gallery.apps","requestTimeoutMs":300})");
        // Closing flushes the buffered text, so the file is complete before its path is published
        // and a reload reads it.
        file.close();
    }
    // The variable belongs to the whole process and stays set for the states that follow. It takes
    // effect through the reload calls the callers make next.
    qputenv("QUORVANEL_CLOUD_CONFIG", path.toLocal8Bit());
}

// Puts a kept sign-in in place, then makes the shared objects read it. The service settings and
// the keychain entry have to be written before the two reloads, or those would pick up the earlier
// state.
void seedAccount(const QStringList& providers, const QString& email, const QString& name)
{
    useSilentService();
    cloud::AuthUser user;
    user.uid = QString::fromLatin1(kUid);
    user.email = email;
    user.displayName = name;
    user.providerIds = providers;
    const QJsonObject session { { QStringLiteral("user"), user.toJson() },
        { QStringLiteral("refreshToken"), QStringLiteral("r") } };
    platform::Keychain::write(QLatin1String(cloud::RestAuthClient::kKeychainService), QStringLiteral("gallery"),
        QJsonDocument(session).toJson(QJsonDocument::Compact));
    cloud::CloudBackend::shared().reload();
    UserManager::shared().reload();
}

void seedPhoto()
{
    // A new QImage holds uninitialised pixels; the gradient fill over the full rectangle is what
    // gives each of them a value.
    QImage photo(320, 320, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor("#F4B48C"));
    sky.setColorAt(1, QColor("#6C5BA8"));
    p.fillRect(photo.rect(), sky);
    // Without this the ellipses would get the painter's default outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#FFE7C9"));
    p.drawEllipse(QPointF(160, 130), 58, 62);
    p.setBrush(QColor("#2E2A4F"));
    // The centre lies below the image: the shape spans y 220 to 440, so the edge at 320 cuts it
    // off and it reads as shoulders under the head, which spans 68 to 192.
    p.drawEllipse(QPointF(160, 330), 120, 110);
    // Painting must end before the image is handed on, while no painter is still active on it.
    p.end();
    MacProfileImageStore::shared().savePhoto(photo, QString::fromLatin1(kUid));
}

// Finds the item whose objectName is "sheet" at any depth below the root and reads its model
// property. The result is null when there is no such item or its model has another type, so
// callers test it before use.
template <typename Model> Model* sheetModel(QQuickItem* root)
{
    auto* sheet = root->findChild<QQuickItem*>(QStringLiteral("sheet"));
    return sheet ? sheet->property("model").value<Model*>() : nullptr;
}

} // namespace

// Describes each state in turn and adds it to the gallery. Later states start as copies of earlier
// ones and replace only what differs, so a change to idle, busy or changeEmail also reaches the
// states copied from it.
void registerAccountGallery(ScreenGallery& gallery)
{
    const QUrl signIn(QStringLiteral("qrc:/qt/qml/Quorvanel/Account/SignInScreen.qml"));
    GalleryState idle;
    idle.screen = QStringLiteral("signin");
    idle.state = QStringLiteral("idle");
    idle.source = signIn;
    idle.size = QSize(560, 680);
    idle.settleMs = 1200; // the content fades in over 0.6 s
    gallery.add(idle);

    GalleryState busy = idle;
    busy.state = QStringLiteral("busy");
    // Starts from the silent service with a Google client id in its settings, and changes the
    // shared Google client so that its browser step never ends by itself during the picture.
    busy.seed = [] {
        useSilentService();
        cloud::CloudBackend::shared().reload();
        UserManager::shared().reload();
        // Reports success without opening anything, so the sign-in goes on to wait for an answer
        // that does not come.
        UserManager::shared().googleSignIn().setBrowserOpener([](const QUrl&) { return true; });
        // The error state sets 1 ms on this same shared client. Putting the default back keeps the
        // busy state waiting whichever of the two is shown first.
        UserManager::shared().googleSignIn().setTimeoutMsecs(GoogleSignInClient::kDefaultTimeoutMsecs);
    };
    // Starts the sign-in through the screen's own model, as a click would. A root without a
    // SignInViewModel is left alone.
    busy.prepare = [](QQuickItem* root) {
        if (auto* model = root->property("model").value<SignInViewModel*>())
            model->continueWithGoogle();
    };
    gallery.add(busy);

    // The second tab: the same buttons under the create-account words.
    GalleryState create = idle;
    // Copied from idle and not from busy, so it has no seed and starts no sign-in.
    create.state = QStringLiteral("create");
    create.prepare = [](QQuickItem* root) {
        if (auto* model = root->property("model").value<SignInViewModel*>())
            model->setMode(SignInViewModel::SignUp);
    };
    gallery.add(create);

    // The Google step failed: the browser never came back in time.
    GalleryState failed = busy;
    failed.state = QStringLiteral("error");
    // The closure keeps its own copy of busy's seed, as the local variable is gone once this
    // function returns.
    failed.seed = [seed = busy.seed] {
        seed();
        // Must follow seed(), which sets the default timeout and would undo this one. With 1 ms
        // the wait runs out well within the 1200 ms settle time inherited from idle.
        UserManager::shared().googleSignIn().setTimeoutMsecs(1);
    };
    gallery.add(failed);

    const QUrl card(QStringLiteral("qrc:/gallery/account/CardSheet.qml"));
    GalleryState signedOut;
    signedOut.screen = QStringLiteral("account-card");
    signedOut.state = QStringLiteral("signed-out");
    signedOut.source = card;
    gallery.add(signedOut);

    // The outer lambda may capture by reference because it is called only inside this function.
    // The lambdas it stores in the state capture by value, as they outlive the call and its
    // arguments.
    const auto addSignedIn = [&](const QString& state, const QString& provider, const QString& email,
                                 const QString& name, bool withPhoto) {
        GalleryState s;
        s.screen = QStringLiteral("account-card");
        s.state = state;
        s.source = card;
        s.seed = [=] {
            seedAccount({ provider }, email, name);
            if (withPhoto)
                seedPhoto();
        };
        // These values are given to the card directly, so the e-mail here has to be the one seeded
        // for the account; both come from the same argument.
        s.properties = [=](QObject*) {
            return QVariantMap { { "signedOut", false }, { "email", email }, { "photoKey", kUid } };
        };
        gallery.add(s);
    };
    addSignedIn(QStringLiteral("google"), QStringLiteral("google.com"), QStringLiteral("sam.lee@example.com"),
        QStringLiteral("Sam Lee"), true);
    addSignedIn(QStringLiteral("email"), QStringLiteral("password"), QStringLiteral("robin.hale@example.com"),
        QStringLiteral("Robin Hale"), false);

    const QUrl host(QStringLiteral("qrc:/gallery/account/SheetHost.qml"));
    GalleryState changeEmail;
    changeEmail.screen = QStringLiteral("change-email");
    changeEmail.state = QStringLiteral("error");
    changeEmail.source = host;
    changeEmail.settleMs = 1500;
    // The account has only the password provider, which fits a form that asks for the current
    // password.
    changeEmail.seed = [] {
        seedAccount(
            { QStringLiteral("password") }, QStringLiteral("robin.hale@example.com"), QStringLiteral("Robin Hale"));
    };
    changeEmail.properties = [](QObject*) { return QVariantMap { { "kind", "changeEmail" } }; };
    // Fills both fields before update(), so the attempt is made with complete input and its
    // refusal is what the picture shows.
    changeEmail.prepare = [](QQuickItem* root) {
        if (auto* model = sheetModel<ChangeEmailViewModel>(root)) {
            model->setNewEmail(QStringLiteral("robin@newmail.example"));
            model->setCurrentPassword(QStringLiteral("hunter22"));
            model->update();
        }
    };
    gallery.add(changeEmail);

    // Keeps the state name, host, settle time and seeded account of changeEmail; the kind property
    // and the prepare step select and drive the other sheet.
    GalleryState deleteAccount = changeEmail;
    deleteAccount.screen = QStringLiteral("delete-account");
    deleteAccount.properties = [](QObject*) { return QVariantMap { { "kind", "deleteAccount" } }; };
    deleteAccount.prepare = [](QQuickItem* root) {
        if (auto* model = sheetModel<DeleteAccountViewModel>(root)) {
            // Runs before the fields are filled, so nothing it reloads can replace the text
            // entered below.
            model->refresh();
            model->setConfirmText(QStringLiteral("DELETE"));
            model->setCurrentPassword(QStringLiteral("hunter22"));
            model->deleteAccount();
        }
    };
    gallery.add(deleteAccount);
}
