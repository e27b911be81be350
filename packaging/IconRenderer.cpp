// Writes the application icon into an icon-theme tree: <size>x<size>/apps/kvt.png for every
// size the theme looks for, and scalable/apps/kvt.svg. The picture is the window icon's:
// signal-strength bars on a rounded square.
//
// Usage: kvt-icon-render <output folder>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

// writeBitmap paints with these two colours directly, and writeVector writes them through name(),
// as "#005aa0" and "#78e678", so a change here reaches both kinds of output.
const QColor kBackground(0, 90, 160);
const QColor kBars(120, 230, 120);
constexpr int kBarCount = 4;

struct Picture {
    double cornerRadius;
    std::vector<QRectF> bars;
};

// In units of the icon's edge length, so the bitmaps and the vector drawing share one layout.
Picture pictureFor(double size)
{
    Picture picture{size / 6.0, {}};
    // At size 48 a unit is 8: bars are 6.4 wide and start at 6.4, 15.6, 24.8 and 34, with gaps of
    // 2.8. Heights grow by 8.64 up to 34.56, and all bars stand on y = 42.24. A fifth bar would
    // not fit, as it would be 0.9 of the edge high above a base line at 0.88.
    const double bar = size / 6.0;
    for (int i = 0; i < kBarCount; ++i) {
        const double height = (i + 1) * size * 0.18;
        picture.bars.emplace_back(bar * (0.8 + i * 1.15), size * 0.88 - height, bar * 0.8, height);
    }
    return picture;
}

bool writeBitmap(const QString& folder, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the area outside the rounded corners is never
    // painted.
    image.fill(Qt::transparent);
    const Picture picture = pictureFor(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The default pen would draw an outline around the square and each bar.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(QRectF(0, 0, size, size), picture.cornerRadius, picture.cornerRadius);
    painter.setBrush(kBars);
    for (const QRectF& bar : picture.bars)
        painter.drawRect(bar);
    // Drawing has to be finished before the image is saved.
    painter.end();
    const QString appsFolder = QString("%1/%2x%2/apps").arg(folder).arg(size);
    return QDir().mkpath(appsFolder) && image.save(appsFolder + "/kvt.png", "PNG");
}

bool writeVector(const QString& folder)
{
    constexpr double kSize = 48;
    const Picture picture = pictureFor(kSize);
    // One arg() call replaces every %1, so the edge length fills the width, the height and the
    // view box together.
    QString svg = QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                          "viewBox=\"0 0 %1 %1\">\n"
                          "  <rect width=\"%1\" height=\"%1\" rx=\"%2\" fill=\"%3\"/>\n")
                      .arg(kSize)
                      .arg(picture.cornerRadius)
                      .arg(kBackground.name());
    for (const QRectF& bar : picture.bars)
        svg += QString("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                   .arg(bar.x())
                   .arg(bar.y())
                   .arg(bar.width())
                   .arg(bar.height())
                   .arg(kBars.name());
    svg += "</svg>\n";
    const QString appsFolder = folder + "/scalable/apps";
    QFile file(appsFolder + "/kvt.svg");
    // The folder must exist before open; the QFile above has merely stored its path. Comparing
    // byte counts turns a short write into a failure.
    return QDir().mkpath(appsFolder) && file.open(QIODevice::WriteOnly) &&
           file.write(svg.toUtf8()) == svg.toUtf8().size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: kvt-icon-render <output folder>\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The first failure ends the run with status 1, and icons written before it stay in place.
    // Wrong usage gives 2.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        if (!writeBitmap(folder, size)) {
            std::fprintf(stderr, "kvt-icon-render: cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    if (!writeVector(folder)) {
        std::fputs("kvt-icon-render: cannot write the scalable icon\n", stderr);
        return 1;
    }
    return 0;
}
