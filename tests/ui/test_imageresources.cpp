#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTransform>

class TestImageResources final : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void spinnerShowsQuarterTurn();
};

void TestImageResources::loads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");

    const char *const small[] = {"loading16px",         "warning16px",
                                 "success16px",         "hint16px",
                                 "contact16px",         "restart16px",
                                 "closeNormal16px",     "closeHover16px",
                                 "closeClicked16px",    "localNetworkIcon",
                                 "orvoNetworkIcon",     "systemEnvironmentIcon",
                                 "orvoEnvironmentIcon", "copy"};
    const char *const large[] = {"whiteSuccess24px",
                                 "greenSuccess24px",
                                 "diagnosing",
                                 "repairing",
                                 "email",
                                 "wechat",
                                 "phone"};
    for (const char *name : small)
        QTest::newRow(name) << QString::fromLatin1(name) << 16;
    for (const char *name : large)
        QTest::newRow(name) << QString::fromLatin1(name) << 24;
}

// The images reach the program only through the resource system; this executable links the
// widget library like the program does, so a missing or unlinked image shows here.
void TestImageResources::loads()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QImage image(QStringLiteral(":/image/") + name + QStringLiteral(".png"));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
}

// The loading icon is turned a quarter per tick; a picture that looks the same turned would
// show no motion.
void TestImageResources::spinnerShowsQuarterTurn()
{
    const QImage image =
        QImage(QStringLiteral(":/image/loading16px.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage turned =
        image.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(image != turned);
}

QTEST_GUILESS_MAIN(TestImageResources)
#include "test_imageresources.moc"
