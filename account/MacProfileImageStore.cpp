/*
 * Keeps one PNG file per key in a folder under the support directory. A picked file is decoded,
 * shrunk and encoded in memory before it replaces the stored picture. Loading, the URL and saving
 * all go through fileForKey(), so they agree on the file name. The version rises after each
 * successful save and its signal tells views to fetch the picture again, since the URL for a key
 * stays the same.
 */
#include "MacProfileImageStore.h"

#include "platform/Paths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcProfileImage, "com.quorvanel.MacProfileImage")

MacProfileImageStore& MacProfileImageStore::shared()
{
    static MacProfileImageStore* instance = new MacProfileImageStore();
    return *instance;
}

// Creates the folder on demand, so even a mere lookup may create it.
QString MacProfileImageStore::imagesDirectory() const
{
    const QString dir = platform::Paths::supportDirectory() + QStringLiteral("/ProfileImages");
    if (!QFileInfo::exists(dir))
        platform::Paths::ensureDirectory(dir);
    return dir;
}

QString MacProfileImageStore::fileForKey(const QString& key) const
{
    // Plain keys become the file name as they are. A slash or a leading dot does not match, so
    // "a/b" and ".." cannot lead out of the folder; they and the empty key get "key-" plus 64 hex
    // digits. The same key gives the same name each time.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    QString name = key;
    if (!plain.match(key).hasMatch())
        name = QStringLiteral("key-")
            + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
    return imagesDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Returns a null image when there is no file or it cannot be decoded.
QImage MacProfileImageStore::loadImage(const QString& key) const
{
    const QString path = fileForKey(key);
    if (!QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    return reader.read();
}

QUrl MacProfileImageStore::imageUrl(const QString& key) const
{
    const QString path = fileForKey(key);
    return QFileInfo(path).isFile() ? QUrl::fromLocalFile(path) : QUrl();
}

bool MacProfileImageStore::savePickedPhoto(const QString& key, const QUrl& file)
{
    if (file.isEmpty() || !file.isLocalFile())
        return false;
    QImageReader reader(file.toLocalFile());
    // Applies the orientation stored in the photo while reading, so the pixels saved as PNG are
    // already upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    savePhoto(image, key);
    return true;
}

QImage MacProfileImageStore::resized(const QImage& image, int side)
{
    if (image.isNull() || side <= 0)
        return image;
    const double w = image.width();
    const double h = image.height();
    // The limit of 1.0 keeps small pictures from being enlarged. With side 100, 400x200 gets scale
    // 0.25 and becomes 100x50.
    const double scale = std::min({ side / w, side / h, 1.0 });
    // At least one pixel each way: with side 100, 1000x2 would round to 100x0 and becomes 100x1.
    const QSize size(std::max(1, qRound(w * scale)), std::max(1, qRound(h * scale)));
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void MacProfileImageStore::savePhoto(const QImage& image, const QString& key)
{
    const QImage scaled = resized(image, kMaxSide);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (scaled.isNull() || !writer.write(scaled) || png.isEmpty()) {
        qCCritical(lcProfileImage) << "Failed to encode profile image";
        return;
    }
    // QSaveFile replaces the old picture only on commit(), so a failed write leaves the previous
    // one in place.
    QSaveFile file(fileForKey(key));
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        qCCritical(lcProfileImage).noquote()
            << QStringLiteral("Failed to write profile image: %1").arg(file.errorString());
        return;
    }
    qCInfo(lcProfileImage).noquote() << QStringLiteral("Saved profile image for key %1").arg(key);
    // Raised only after the commit, and before the signal, so views that react find the new file
    // and the new number.
    ++m_version;
    emit versionChanged();
}
