// The window on screens of 96, 144 and 192 dots per inch: ctest runs this test three
// times, with QT_SCALE_FACTOR 1, 1.5 and 2 (see CMakeLists.txt). Qt then draws every
// size of the window and every font at that many device pixels per logical pixel, and
// glyphs at the larger sizes need not keep the proportions they have at 96 dpi: a label
// sized to its text could cut it. The test shows that the window starts at its one size
// whether a frame is reported around it or not, that every component stays inside the
// client area and that no label cuts its text, and writes a picture of the window, at
// device resolution, to highdpi-<dpi>.png in the working directory for a person to look at.

#include "errorreporter.h"
#include "tform1.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// The rectangle, in device pixels, of the pixels that differ from the background colour.
QRect InkRect(const QImage &image, QRgb background)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xffffff) != (background & 0xffffff))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QImage Rendered(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The sizes a window has whenever it is resized or painted.
class SizeLog : public QObject
{
public:
    explicit SizeLog(QWidget &window) { window.installEventFilter(this); }

    QList<QSize> resized;
    QList<QSize> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            resized << static_cast<QWidget *>(watched)->size();
        else if (event->type() == QEvent::Paint)
            painted << static_cast<QWidget *>(watched)->size();
        return false;
    }
};

} // namespace

class tst_HighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void scaleApplies();
    void oneSizeFromTheStart_data();
    void oneSizeFromTheStart();
    void componentsInsideClientArea();
    void labelsShowTheirWholeText_data();
    void labelsShowTheirWholeText();
    void picture();

private:
    void SetFields(const QStringList &texts);

    std::unique_ptr<TForm1> form;
    ErrorReporter previousReporter;
    qreal scale = 1;
};

void tst_HighDpi::initTestCase()
{
    previousReporter = SetErrorReporter([](const std::string &message) {
        QFAIL(qPrintable(QString::fromStdString("unexpected failure: " + message)));
    });
    bool ok = false;
    scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble(&ok);
    QVERIFY(ok);
    form = std::make_unique<TForm1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void tst_HighDpi::cleanupTestCase()
{
    form.reset();
    SetErrorReporter(previousReporter);
}

void tst_HighDpi::SetFields(const QStringList &texts)
{
    for (int i = 0; i < 6; ++i) {
        auto *field = form->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(i + 1));
        QVERIFY(field);
        field->setText(texts[i]);
    }
    form->Calculate();
}

void tst_HighDpi::scaleApplies()
{
    QCOMPARE(form->devicePixelRatio(), scale);
    QCOMPARE(Rendered(*form).size(), (QSizeF(form->size()) * scale).toSize());
}

void tst_HighDpi::oneSizeFromTheStart_data()
{
    QTest::addColumn<bool>("frameReported");

    QTest::newRow("frame reported") << true;
    // As under a window manager that tells no frame extents.
    QTest::newRow("no frame reported") << false;
}

// The client area is 227 x 150 logical pixels from before the first paint to after the
// first activation, whatever frame the platform reports, and the frame's corner is where
// the window was placed.
void tst_HighDpi::oneSizeFromTheStart()
{
    QFETCH(bool, frameReported);

    TForm1 window;
    window.setWindowFlag(Qt::FramelessWindowHint, !frameReported);
    SizeLog sizes(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto *resultLine = window.findChild<QLabel *>(QStringLiteral("Label10"));
    QVERIFY(resultLine);
    QVERIFY(QTest::qWaitFor([&] { return resultLine->text() == QLatin1String("NO VECTOR - SAME POINT"); }));
    QTest::qWait(50);

    const QMargins frame = window.windowHandle()->frameMargins();
    QCOMPARE(frame.isNull(), !frameReported);
    const QSize client(227, 150);
    QCOMPARE(window.size(), client);
    QCOMPARE(window.frameGeometry(), QRect(QPoint(204, 110), client.grownBy(frame)));
    QCOMPARE(Rendered(window).size(), (QSizeF(client) * scale).toSize());
    QVERIFY(!sizes.painted.isEmpty());
    for (const QList<QSize> &seen : {sizes.resized, sizes.painted})
        for (const QSize size : seen)
            QCOMPARE(size, client);
}

void tst_HighDpi::componentsInsideClientArea()
{
    const QList<QWidget *> components = form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(components.size(), 16);
    for (const QWidget *component : components) {
        QVERIFY2(form->rect().contains(component->geometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the client area %6x%7")
                                .arg(component->objectName())
                                .arg(component->x())
                                .arg(component->y())
                                .arg(component->width())
                                .arg(component->height())
                                .arg(form->width())
                                .arg(form->height())));
    }
}

void tst_HighDpi::labelsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("thenType");

    const QStringList start{"0", "0", "0", "0", "0", "0"};
    for (int i = 1; i <= 8; ++i)
        QTest::addRow("Label%d", i) << QStringLiteral("Label%1").arg(i) << start << false;
    QTest::newRow("same point") << "Label10" << start << false;
    // The widest results: three negative components, one of them -1.00.
    QTest::newRow("vector") << "Label10" << QStringList{"0", "0", "0", "-1", "-1", "-1"} << false;
    QTest::newRow("vector -1") << "Label10" << QStringList{"0", "0", "0", "-1", "0", "0"} << false;
    QTest::newRow("rounded note") << "Label11" << QStringList{"0", "0", "0", "1", "1", "0"} << false;
    QTest::newRow("prompt") << "Label10" << start << true;
}

// The label is drawn once at its own size and once, as a copy with the same font, colours
// and text, with room to spare: the copy's ink must lie inside the label's own rectangle.
void tst_HighDpi::labelsShowTheirWholeText()
{
    QFETCH(QString, label);
    QFETCH(QStringList, fields);
    QFETCH(bool, thenType);

    SetFields(fields);
    if (thenType)
        QTest::keyClick(form->findChild<QLineEdit *>(QStringLiteral("Edit6")), Qt::Key_1);
    const auto *shown = form->findChild<QLabel *>(label);
    QVERIFY(shown);
    if (shown->text().trimmed().isEmpty())
        QSKIP("a blank line shows no text");

    QLabel copy;
    copy.setText(shown->text());
    copy.setTextFormat(shown->textFormat());
    copy.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    copy.setFont(shown->font());
    // The label takes its black background from the window; the copy, a window of its
    // own, is given both colours outright.
    QPalette colours = shown->palette();
    colours.setColor(shown->backgroundRole(), colours.color(shown->backgroundRole()));
    colours.setColor(shown->foregroundRole(), colours.color(shown->foregroundRole()));
    copy.setPalette(colours);
    copy.setAutoFillBackground(true);
    copy.setContentsMargins(shown->contentsMargins());
    copy.setMargin(shown->margin());
    copy.setIndent(shown->indent());
    copy.resize(shown->size() + QSize(80, 40));
    QCOMPARE(shown->alignment(), Qt::AlignLeft | Qt::AlignTop);

    const QRgb background = shown->palette().color(shown->backgroundRole()).rgb();
    const QRect ink = InkRect(Rendered(copy), background);
    const QRect room(QPoint(0, 0), (QSizeF(shown->size()) * scale).toSize());
    QVERIFY2(!ink.isEmpty(), "the label draws nothing");
    QVERIFY2(room.contains(ink),
             qPrintable(QStringLiteral("\"%1\" needs %2x%3 device pixels (from %4,%5); the label has %6x%7")
                            .arg(shown->text())
                            .arg(ink.right() + 1)
                            .arg(ink.bottom() + 1)
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(room.width())
                            .arg(room.height())));
    // The label itself draws the same ink: the copy stands for it.
    QCOMPARE(InkRect(Rendered(*const_cast<QLabel *>(shown)), background), ink);

    // A label that would run past the client area's right edge is cut there by design;
    // none of the window's own texts does.
    QVERIFY2(shown->geometry().right() < form->width(),
             qPrintable(QStringLiteral("\"%1\" runs past the window's right edge").arg(shown->text())));
}

void tst_HighDpi::picture()
{
    SetFields({"0", "0", "0", "-1", "-1", "-1"});
    const QString name = QStringLiteral("highdpi-%1.png").arg(qRound(96 * scale));
    QVERIFY(form->grab().save(name));
    qInfo("picture of the window: %s", qPrintable(QDir::current().absoluteFilePath(name)));
}

QTEST_MAIN(tst_HighDpi)
#include "tst_highdpi.moc"
