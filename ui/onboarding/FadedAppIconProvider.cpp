/*
 * Serves application icons with most of their colour drained: AppIconProvider supplies the image,
 * and each pixel is then blended towards its own luminance.
 */
#include "FadedAppIconProvider.h"

#include "ui/style/AppIconProvider.h"

#include <QQmlEngine>

FadedAppIconProvider::FadedAppIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

void FadedAppIconProvider::installOn(QQmlEngine* engine)
{
    // The engine owns the provider it is given. The check keeps a second call from replacing the
    // registered one.
    if (engine && !engine->imageProvider(kProviderId))
        engine->addImageProvider(kProviderId, new FadedAppIconProvider);
}

QImage FadedAppIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // A provider of our own per request keeps this one free of locks; icons
    // are asked for once per preview.
    AppIconProvider icons;
    const QImage faded = desaturated(icons.requestImage(id, size, requestedSize), kGrayscaleAmount);
    if (size)
        *size = faded.size();
    return faded;
}

QImage FadedAppIconProvider::desaturated(const QImage& image, double amount)
{
    // The loop reads each line as QRgb values, which needs this 32-bit format with alpha kept
    // apart from the colours.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const double luma = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            // Amount 0 keeps a channel and 1 gives pure grey. At 0.65, pure red has a luma of 54.2
            // and becomes 124, 35, 35.
            const auto mix = [&](int c) { return qBound(0, int(c + (luma - c) * amount + 0.5), 255); };
            line[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
        }
    }
    return out;
}
