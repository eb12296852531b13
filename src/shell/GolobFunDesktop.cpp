/*
 * Turns hex text into colours and loads the application's default pictures and icon from the
 * bundle's resources. bundleImage tries each image type in turn. Each default picture is read once
 * into a function-local static. applicationIconImage renders applicationIcon at a requested pixel
 * size.
 */
#include "shell/GolobFunDesktop.h"

#include "platform/MainBundle.h"

namespace {

QImage bundleImage(const char *name)
{
    // The first type whose resource exists and decodes wins; a file that fails to decode lets the
    // next type be tried.
    for (const char *type : {"png", "tiff", "jpg"}) {
        const QString path = MainBundle::pathForResource(QString::fromLatin1(name), QString::fromLatin1(type));
        if (!path.isEmpty()) {
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

} // namespace

QColor GolobFunDesktop::colorWithHexString(const QString &hex)
{
    QString s = hex.trimmed().toUpper();
    // A prefix is stripped only from text at least six characters long, so "#ABC" keeps four
    // characters and ends as white.
    if (s.size() >= 6) {
        if (s.startsWith(QLatin1String("0X")))
            s = s.mid(2);
        else if (s.startsWith(QLatin1Char('#')))
            s = s.mid(1);
    }
    if (s.size() != 6)
        return QColor(Qt::white);
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // A pair that is not hex counts as 0, so "FFZZ00" gives (255, 0, 0).
        rgb[i] = s.mid(i * 2, 2).toInt(&ok, 16);
        if (!ok)
            rgb[i] = 0;
    }
    // QColor's integer form takes 0-255 per component.
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QImage GolobFunDesktop::defaultThumbnail()
{
    // Loaded on the first call only; every later call returns this image, a null one included.
    static const QImage image = bundleImage("defaultThumbnail");
    return image;
}

QImage GolobFunDesktop::defaultWebIcon()
{
    static const QImage image = bundleImage("defaultWebIcon");
    return image;
}

QIcon GolobFunDesktop::applicationIcon()
{
    // An installed theme icon is preferred over the bundled SVG.
    const QIcon themed = QIcon::fromTheme(QStringLiteral("fennixpro"));
    if (!themed.isNull())
        return themed;
    const QString path = MainBundle::pathForResource(QStringLiteral("fennixpro"), QStringLiteral("svg"));
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QImage GolobFunDesktop::applicationIconImage(int size)
{
    const QIcon icon = applicationIcon();
    if (icon.isNull())
        return {};
    // The icon is rendered at the requested square size and then converted to an image.
    QImage image = icon.pixmap(QSize(size, size)).toImage();
    // A pixmap may come in the device's pixel ratio; the caller asks for pixels.
    if (!image.isNull() && image.size() != QSize(size, size))
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
