#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "ui/kloadingeffectobject.h"

namespace {

// 16×16, white with one red quadrant in the top-left: every quarter turn puts the red square
// in another corner, so an image tells exactly how far it was turned.
QImage cornerFixture()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, 8, 8, Qt::red);
    return image;
}

// The fixture turned clockwise (on screen, y pointing down) by `quarters` quarter turns,
// built pixel by pixel.
QImage turnedClockwise(const QImage &image, int quarters)
{
    QImage turned = image;
    for (int q = 0; q < quarters % 4; ++q) {
        QImage next(turned.height(), turned.width(), turned.format());
        for (int y = 0; y < turned.height(); ++y) {
            for (int x = 0; x < turned.width(); ++x)
                next.setPixel(turned.height() - 1 - y, x, turned.pixel(x, y));
        }
        turned = next;
    }
    return turned;
}

QImage shownImage(const QLabel &label)
{
    return label.pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage tickedImage(int ticks)
{
    KLoadingEffectObject effect;
    effect.setPixmap(QPixmap::fromImage(cornerFixture()));
    QLabel label;
    effect.addLabel(&label);
    for (int i = 0; i < ticks; ++i)
        effect.onTimeout();
    return shownImage(label);
}

} // namespace

class TestLoadingEffect final : public QObject
{
    Q_OBJECT

private slots:
    void timerCreatedStopped();
    void ticksTurnByQuarters_data();
    void ticksTurnByQuarters();
    void removeLabel();
    void destroyedLabelSkipped();
};

void TestLoadingEffect::timerCreatedStopped()
{
    KLoadingEffectObject effect;
    QVERIFY(!effect.timer()->isActive());
    QCOMPARE(effect.timer()->interval(), 150);
}

void TestLoadingEffect::ticksTurnByQuarters_data()
{
    QTest::addColumn<int>("ticks");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
    QTest::newRow("full turn") << 4;
}

// The turn accumulates: tick n shows the pixmap turned n quarter turns, not one turn of the
// previous picture and not always the same quarter.
void TestLoadingEffect::ticksTurnByQuarters()
{
    QFETCH(int, ticks);
    const QImage shown = tickedImage(ticks);
    QCOMPARE(shown, turnedClockwise(cornerFixture(), ticks));
    QCOMPARE(shown == cornerFixture(), ticks % 4 == 0);
}

void TestLoadingEffect::removeLabel()
{
    KLoadingEffectObject effect;
    effect.setPixmap(QPixmap::fromImage(cornerFixture()));
    QLabel twice;
    QLabel kept;
    QLabel stranger;
    effect.addLabel(&twice);
    effect.addLabel(&kept);
    effect.addLabel(&twice);

    effect.removeLabel(&stranger);
    effect.removeLabel(&twice);
    effect.onTimeout();

    QVERIFY(twice.pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(stranger.pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(shownImage(kept), turnedClockwise(cornerFixture(), 1));
}

void TestLoadingEffect::destroyedLabelSkipped()
{
    KLoadingEffectObject effect;
    effect.setPixmap(QPixmap::fromImage(cornerFixture()));
    auto *gone = new QLabel;
    QLabel after;
    effect.addLabel(gone);
    effect.addLabel(&after);
    delete gone;

    effect.onTimeout();
    QCOMPARE(shownImage(after), turnedClockwise(cornerFixture(), 1));
}

QTEST_MAIN(TestLoadingEffect)
#include "test_loadingeffect.moc"
