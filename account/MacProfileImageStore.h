#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

// The profile photos of the settings page's account card, kept on this
// computer only: one PNG per photo key, at most 256 pixels on the longer
// side, in the folder "ProfileImages" of the data folder. `version` grows
// after every saved photo so views load theirs again.
class MacProfileImageStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
public:
    static constexpr int kMaxSide = 256;
    // Texts of the file chooser the account card shows.
    static constexpr const char* kPickerTitle = "Choose a profile photo";
    static constexpr const char* kPickerButton = "Choose";

    static MacProfileImageStore& shared();

    int version() const { return m_version; }

    // The storage folder, created when missing.
    QString imagesDirectory() const;
    // The file that holds the photo of `key`. Keys made of letters, digits,
    // '.', '_' and '-' name their file directly; any other key (a path, an
    // empty or hidden name) is named by its SHA-256, so no key can lead
    // out of the folder.
    QString fileForKey(const QString& key) const;

    // The stored photo of the key; a null image when there is none or it
    // cannot be read.
    QImage loadImage(const QString& key) const;
    // The photo as a file URL for QML; empty when there is none.
    Q_INVOKABLE QUrl imageUrl(const QString& key) const;

    // Stores the image file the user chose; false when nothing was chosen
    // or the file is not an image. True also when saving then failed.
    Q_INVOKABLE bool savePickedPhoto(const QString& key, const QUrl& file);
    // Scales, encodes and writes the photo atomically; failures are logged.
    void savePhoto(const QImage& image, const QString& key);

    // A copy no larger than `side` on its longer side; never enlarged.
    static QImage resized(const QImage& image, int side);

signals:
    void versionChanged();

private:
    MacProfileImageStore() = default;

    int m_version = 0;
};
