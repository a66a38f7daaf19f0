/*
 * Saves pictures in the profile image store under a key, then reads them back through the store
 * and through the file path it reports for that key. The tests share one store object, so the
 * version is compared with a value read at the start of a test, not with a fixed number. A save
 * that works raises the version by one, and a refused one leaves it alone.
 */
#include "account/MacProfileImageStore.h"

#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QImage filled(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgba(200, 120, 40, 255));
    return image;
}

class MacProfileImageStoreTest : public testsupport::IsolatedHome {
protected:
    static MacProfileImageStore& store() { return MacProfileImageStore::shared(); }
};

TEST_F(MacProfileImageStoreTest, PhotosAreScaledDownToTheLongerSideButNeverEnlarged)
{
    // The longer side is capped at 256 and the other follows in proportion: 1024x512 is divided by
    // 4 and gives 256x128. For 5000x1 the short side would come to about 0.05, so it has to be
    // held at one pixel or the picture would vanish.
    const std::pair<QSize, QSize> cases[] = {
        { { 1024, 512 }, { 256, 128 } },
        { { 100, 50 }, { 100, 50 } },
        { { 300, 600 }, { 128, 256 } },
        { { 256, 256 }, { 256, 256 } },
        { { 5000, 1 }, { 256, 1 } },
    };
    for (const auto& [input, expected] : cases) {
        store().savePhoto(filled(input.width(), input.height()), QStringLiteral("card"));
        const QImage loaded = store().loadImage(QStringLiteral("card"));
        EXPECT_EQ(loaded.size(), expected) << input.width() << "x" << input.height();
        EXPECT_EQ(QImageReader(store().fileForKey(QStringLiteral("card"))).format(), "png");
    }
}

TEST_F(MacProfileImageStoreTest, SavingReplacesTheFileAndRaisesTheVersion)
{
    // The spy has to exist before the first save, since it counts only signals sent after its
    // creation.
    QSignalSpy changed(&store(), &MacProfileImageStore::versionChanged);
    const int before = store().version();
    EXPECT_TRUE(store().loadImage(QStringLiteral("me")).isNull());
    EXPECT_TRUE(store().imageUrl(QStringLiteral("me")).isEmpty());

    store().savePhoto(filled(40, 40), QStringLiteral("me"));
    store().savePhoto(filled(60, 30), QStringLiteral("me"));
    EXPECT_EQ(store().version(), before + 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store().loadImage(QStringLiteral("me")).size(), QSize(60, 30));
    EXPECT_EQ(store().fileForKey(QStringLiteral("me")), platform::Paths::supportDirectory() + "/ProfileImages/me.png");
    // Listing the folder, not just testing for me.png, also catches a second visible file left by
    // the replaced picture.
    EXPECT_EQ(QDir(store().imagesDirectory()).entryList(QDir::Files), QStringList { "me.png" });

    // Nothing to encode: logged, version unchanged.
    store().savePhoto(QImage(), QStringLiteral("me"));
    EXPECT_EQ(store().version(), before + 2);
}

TEST_F(MacProfileImageStoreTest, NoKeyCanNameAFileOutsideTheImageFolder)
{
    const QString folder = QFileInfo(store().imagesDirectory()).canonicalFilePath();
    // Used as they stand, the empty key would give ".png" and ".hidden" a dot file, while the
    // others carry separators, parent steps or a non-ASCII letter.
    for (const QString& key : { QStringLiteral("../../escape"), QStringLiteral("a/b"), QStringLiteral("/etc/passwd"),
             QStringLiteral(".."), QStringLiteral(""), QStringLiteral(".hidden"), QStringLiteral("naïve name") }) {
        const QFileInfo file(store().fileForKey(key));
        EXPECT_EQ(file.absolutePath(), folder) << key.toStdString();
        EXPECT_FALSE(file.fileName().startsWith('.')) << key.toStdString();
        store().savePhoto(filled(10, 10), key);
        EXPECT_EQ(store().loadImage(key).size(), QSize(10, 10)) << key.toStdString();
    }
    // Simply turning the slash into an underscore would make these two keys share one file.
    EXPECT_NE(store().fileForKey(QStringLiteral("a/b")), store().fileForKey(QStringLiteral("a_b")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder + "/../../escape.png").absoluteFilePath()));
}

TEST_F(MacProfileImageStoreTest, PickedFileMustBeAnImage)
{
    const int before = store().version();
    EXPECT_FALSE(store().savePickedPhoto(QStringLiteral("me"), QUrl())); // the chooser was cancelled

    const QString notImage = home() + "/notes.png";
    QFile text(notImage);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    text.close();
    EXPECT_FALSE(store().savePickedPhoto(QStringLiteral("me"), QUrl::fromLocalFile(notImage)));
    EXPECT_FALSE(store().savePickedPhoto(QStringLiteral("me"), QUrl::fromLocalFile(home() + "/missing.jpg")));
    EXPECT_EQ(store().version(), before);

    const QString photo = home() + "/photo.jpg";
    // Where Qt has no JPEG writer, the second save puts PNG data under the .jpg name, so the test
    // still has a picture to pick.
    ASSERT_TRUE(filled(800, 600).save(photo, "JPG") || filled(800, 600).save(photo, "PNG"));
    EXPECT_TRUE(store().savePickedPhoto(QStringLiteral("me"), QUrl::fromLocalFile(photo)));
    EXPECT_EQ(store().version(), before + 1);
    // 800 shrinks to 256, and 600 * 256 / 800 = 192.
    EXPECT_EQ(store().loadImage(QStringLiteral("me")).size(), QSize(256, 192));
    EXPECT_EQ(store().imageUrl(QStringLiteral("me")), QUrl::fromLocalFile(store().fileForKey(QStringLiteral("me"))));
}

} // namespace
