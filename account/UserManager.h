#pragma once

#include "account/PersonNameComponents.h"
#include "account/User.h"
#include "account/UserManagerError.h"
#include "account/cloud/AuthUser.h"
#include "account/cloud/CloudResult.h"
#include "account/cloud/DocumentSnapshot.h"
#include "account/cloud/ListenerRegistration.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace platform {
class UserDefaults;
}
namespace cloud {
class AuthClient;
class AuthCredential;
class DocumentStore;
}
class GoogleSignInClient;

// The account manager: the one component that talks to the cloud
// authentication service and the document database for the application. It
// keeps the account in use (anonymous, local guest or provider) and its user
// record, follows the record live, writes fields into it, uploads what waits
// locally and resets the streak. It lives in the user-interface process only;
// the engine reaches it through AccountBridge, whose hooks that process's
// start-up installs.
class UserManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCurrentUser READ hasCurrentUser NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY currentUserChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
public:
    static inline const QString kLocalGuestActiveKey = QStringLiteral("quorvanel.localGuest.active");
    static inline const QString kLocalGuestUserKey = QStringLiteral("quorvanel.localGuest.user");
    static constexpr const char* kLocalGuestIdPrefix = "local_guest_";
    static inline const QString kPendingOnboardingProfileKey = QStringLiteral("quorvanel.pendingOnboardingProfile");
    static inline const QString kOnboardingProfileUploadedKey = QStringLiteral("quorvanel.onboardingProfileUploaded");
    static inline const QString kPendingDeletionSurveyKey = QStringLiteral("quorvanel.pendingDeletionSurvey");
    static inline const QString kPendingSettingsFeedbackKey = QStringLiteral("quorvanel.pendingSettingsFeedback");
    static inline const QString kProfileDisplayNameKey = QStringLiteral("quorvanel.profile.displayName");
    static inline const QString kHasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");
    static inline const QString kOnboardingAppHoursPerDayKey = QStringLiteral("onboardingAppHoursPerDay");
    static constexpr int kRestoreWaitMsecs = 2000;
    // The onboarding drafts this computer keeps, cleared with the account.
    static const QStringList& onboardingDraftKeys();
    // Values mirrored into the app group for the shield, cleared with the account.
    static const QStringList& appGroupAccountKeys();

    // Where a read of users/<uid> ended. Only a confirmed `Missing` lets a
    // caller create a new record; `Failed` (no answer, or a document that
    // does not decode) must leave the stored document alone.
    struct DocumentLoad {
        enum class Status { Found, Missing, Failed };
        Status status = Status::Failed;
        std::optional<User> user;
        QString error;
    };

    // The result of a provider sign-in: the record, or the error to show.
    struct SignInOutcome {
        std::optional<User> user;
        std::optional<UserManagerError> error;
        bool ok() const { return user.has_value(); }
    };

    static UserManager& shared();
    // The account manager belongs to the window process; the enforcer agent
    // and the hosts helper never create it (shared() refuses there).
    static bool isAvailableInThisProcess();

    // Forgets all state and attaches to the current cloud clients again (the
    // cloud backend calls it after rebuilding its clients; tests use it).
    void reload();

    const std::optional<User>& currentUser() const { return m_currentUser; }
    bool hasCurrentUser() const { return m_currentUser.has_value(); }
    QString currentUserId() const { return m_currentUser && m_currentUser->id ? *m_currentUser->id : QString(); }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> currentNonce() const { return m_currentNonce; }
    void setCurrentNonce(const std::optional<QString>& nonce) { m_currentNonce = nonce; }
    bool hasUserDocumentListener() const { return m_userDocumentListener.isActive(); }

    // Removes the streak-milestone notifications after a streak reset; the
    // application shell installs its notification manager here.
    void setMilestoneNotificationCanceller(std::function<void()> canceller);

    // --- state, auth gate and shared operations
    QCoro::Task<std::optional<cloud::AuthUser>> restoredAuthUser();
    QCoro::Task<> signOut();
    std::optional<QString> resolvedDisplayName() const;
    bool hasAppleOrGoogleProvider() const;
    // The signed-in user of the authentication service (none for a local
    // guest or when signed out); views read its sign-in methods.
    std::optional<cloud::AuthUser> currentAuthUser() const { return authUser(); }
    static std::optional<QString> cleanDisplayName(const std::optional<QString>& name);
    std::optional<User> loadLocalGuest() const;
    void saveLocalGuest(const User& user);
    QCoro::Task<> fetchUser(QString uid);
    QCoro::Task<DocumentLoad> loadUserDocument(QString uid);
    bool hasCompletedLocalOnboarding(const std::optional<QString>& uid);
    QCoro::Task<> syncAuthDisplayName(std::optional<QString> name, cloud::AuthUser user);
    static std::optional<QString> firstName(const std::optional<QString>& text);
    static std::optional<QString> shieldFirstName(const std::optional<QString>& name);
    static void mirrorShieldUserName(const std::optional<QString>& displayName);

    // --- anonymous and local-guest accounts
    QCoro::Task<User> ensureSignedInAndSync(bool showLoading);
    User startLocalGuestSession();
    cloud::CloudResult<void> createUserDocument(const User& user);

    // --- document writes and pending uploads
    QCoro::Task<std::optional<UserManagerError>> updateUserFields(QVariantMap fields);
    bool needsAccountForSync();
    std::optional<QString> cloudUserId() const;
    void applyFieldsToLocalGuest(const QVariantMap& fields);
    void applyReasonToCurrentUser(const QVariantMap& fields);
    std::optional<QVariantMap> localOnboardingProfile();
    void queueGuestOnboardingProfile();
    QCoro::Task<> uploadOnboardingProfile();
    QCoro::Task<> syncPendingProfile();
    QCoro::Task<> stampUser(QString uid);
    QCoro::Task<> flushDeletionSurvey();

    // --- provider sign-in and linking
    QCoro::Task<SignInOutcome> signInWithApple(
        QString identityToken, QString rawNonce, std::optional<PersonNameComponents> fullName);
    QCoro::Task<SignInOutcome> signInWithGoogle(QString identityToken, QString accessToken);
    QCoro::Task<User> completeSignIn(cloud::AuthUser user, std::optional<QString> displayName);
    // The browser flow that yields Google's tokens (also used to confirm a
    // Google account before it is deleted).
    GoogleSignInClient& googleSignIn();

    // --- Apple request nonce and sign-in errors
    static QString makeNonce(int length);
    // The nonce for these random bytes: each byte picks the alphabet's
    // character at (byte mod 64).
    static QString nonceFromBytes(const QByteArray& bytes);
    static QString sha256Hex(const QString& text);
    static UserManagerError signInErrorMessage(const cloud::CloudError& error, const QString& providerName);

    // --- account deletion and local clean-up
    QCoro::Task<std::optional<UserManagerError>> deleteAccount(QString password);
    void wipeLocalData(const QString& uid);
    void resetLocalOnboarding(const std::optional<QString>& uid);
    void saveLocalDisplayName(const std::optional<QString>& name);

    // --- live document and session restore
    void startUserListener(const QString& uid);
    QCoro::Task<std::optional<User>> restoreSession();

    // --- streak reset
    QCoro::Task<std::optional<UserManagerError>> resetStreak(QStringList triggers, bool recordZeroLengthStreak);

signals:
    void currentUserChanged();
    void isLoadingChanged();

private:
    UserManager();
    ~UserManager() override;

    // Values the shield reads from the app group.
    static inline const QString kAppGroupStreakStartKey = QStringLiteral("streakStartDate");
    static inline const QString kAppGroupShieldNameKey = QStringLiteral("shieldUserName");

    // Shared by the files that make up this class.
    static void say(const QString& line);
    static platform::UserDefaults& defaults();
    static QString userPath(const QString& uid);
    // What a local guest built up moves into the account's first cloud
    // record: the streak and its history, the house, the note and the
    // onboarding answers.
    static void carryGuest(User& record, const User& guest);

    void attach();
    void detach();
    void setCurrentUser(const std::optional<User>& user);
    void setIsLoading(bool loading);
    void removeUserDocumentListener();
    void removeLocalGuestKeys();
    bool isLocalGuestActive() const;
    std::optional<cloud::AuthUser> authUser() const;
    void reportUserProperties(const QString& uid, const User& user);
    // A new record for `uid` from what this computer knows: the local guest's
    // streak, house, note and answers, the signed-in e-mail.
    User recordFromLocalKnowledge(const QString& uid);
    // Merges `fields` into users/<uid>. Only an existing record is updated;
    // when there is none, the whole record from recordFromLocalKnowledge is
    // written with the fields, never the fields alone.
    QCoro::Task<cloud::CloudResult<void>> mergeIntoRecord(QString uid, QVariantMap fields);
    // A stored record that does not decode because required fields are
    // missing, completed from recordFromLocalKnowledge and written back;
    // nothing when that does not make it decode.
    QCoro::Task<std::optional<User>> repairStoredRecord(QString uid, QVariantMap data);

    QCoro::Task<> handleAuthState(std::optional<cloud::AuthUser> user, quint64 generation);
    void handleLiveSnapshot(const cloud::CloudResult<cloud::DocumentSnapshot>& result, const QString& uid);
    QCoro::Task<SignInOutcome> signInWithProvider(cloud::AuthCredential credential, QString providerName,
        bool nameFromAuthUser, std::optional<QString> providerGivenName);
    QCoro::Task<std::optional<UserManagerError>> reauthenticateForDeletion(cloud::AuthUser user, QString password);
    std::optional<UserManagerError> resetLocalGuestStreak(const QStringList& triggers, bool recordZeroLengthStreak);

    std::optional<User> m_currentUser;
    bool m_isLoading = false;
    QPointer<cloud::AuthClient> m_auth;
    QPointer<cloud::DocumentStore> m_db;
    std::optional<int> m_authStateListener;
    cloud::ListenerRegistration m_userDocumentListener;
    bool m_isFlushingDeletionSurvey = false;
    std::optional<QString> m_currentNonce;
    std::function<void()> m_cancelMilestoneNotifications;
    GoogleSignInClient* m_googleSignIn = nullptr;
    // Bumped by reload(), so work started for an earlier backend stops.
    quint64 m_generation = 0;
};
