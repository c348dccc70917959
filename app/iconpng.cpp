// Writes the application icon as a PNG of the given size, for the desktop's icon theme.
// The picture is pixel art, so it is enlarged without smoothing.
//   iconpng orvane.xpm 64 org.orvane.Orvane.png

#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: iconpng PICTURE SIZE OUTPUT.png\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    const int size = QString::fromLatin1(argv[2]).toInt();
    if (picture.isNull() || size <= 0) {
        std::fprintf(stderr, "iconpng: cannot read %s or size %s\n", argv[1], argv[2]);
        return 1;
    }
    const QImage scaled = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return scaled.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
