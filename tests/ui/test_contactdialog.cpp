#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "ui/contactdialog.h"

namespace {

// Argument that turns this test executable into the child of copyWithoutClipboard.
const char kCopyWithoutClipboard[] = "--copy-without-clipboard";

// Wraps every text of the dialog's context in brackets, so a test sees which texts went
// through the translation.
class BracketTranslator final : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "ContactDialog") != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
    bool isEmpty() const override { return false; }
};

// The application's clipboard exists for as long as the application object does. The child
// builds the dialog, ends the application and then copies: each click must still be reported.
int copyAfterApplicationEnds(int argc, char **argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    // Left alive on purpose: a widget cannot be destroyed once its application is gone.
    auto *dialog = new ContactDialog;
    int reported = 0;
    const auto count = [&reported] {
        ++reported;
    };
    QObject::connect(dialog, &ContactDialog::send_copy_email, count);
    QObject::connect(dialog, &ContactDialog::send_copy_qq, count);
    QObject::connect(dialog, &ContactDialog::send_copy_phone, count);
    app.reset();

    dialog->rece_copy_email_button_clicked();
    dialog->rece_copy_qq_button_clicked();
    dialog->rece_copy_phone_button_clicked();
    std::printf("reported %d, clipboard %s\n", reported,
                QGuiApplication::clipboard() ? "present" : "absent");
    return 0;
}

// Moves carry the buttons held, as real ones do: a move without a button reaches only widgets
// that track the mouse.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButton button)
{
    const bool move = type == QEvent::MouseMove;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, widget->mapFromGlobal(global), global, move ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestContactDialog final : public QObject
{
    Q_OBJECT

private slots:
    void widgetTree_data();
    void widgetTree();
    void showsContactData();
    void copy_data();
    void copy();
    void copyWithoutClipboard();
    void showsAgainAfterClose();
    void dragging();
    void accessibleNames();
};

void TestContactDialog::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("contact"); // grows to its text, or moves along behind it

    const QString frame = QStringLiteral("contactDialogMainFrame");
    const QString child = QStringLiteral("contactDialogChildWidget");
    const struct
    {
        const char *name;
        QString parent;
        QRect geometry;
        bool contact;
    } rows[] = {
        {"contactDialogMainFrame", QStringLiteral("ContactDialog"), {0, 0, 420, 250}, false},
        {"titleLabel", frame, {30, 20, 321, 20}, false},
        {"contactDialogChildWidget", frame, {30, 50, 360, 170}, false},
        {"emailIconLabel", child, {20, 20, 24, 24}, false},
        {"qqIconLabel", child, {20, 70, 24, 24}, false},
        {"phoneIconLabel", child, {20, 120, 24, 24}, false},
        {"label_5", child, {50, 10, 101, 16}, false},
        {"label_6", child, {50, 30, 81, 16}, true},
        {"label_7", child, {50, 60, 101, 16}, false},
        {"label_8", child, {50, 80, 107, 16}, true},
        {"label_9", child, {50, 110, 101, 16}, false},
        {"label_10", child, {50, 130, 91, 16}, true},
        {"copyEmailButton", child, {140, 30, 16, 16}, true},
        {"copyWeChatButton", child, {135, 80, 16, 16}, true},
        {"copyPhoneButton", child, {152, 130, 16, 16}, true},
        {"closeButton", frame, {370, 20, 16, 16}, false},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.parent << row.geometry
                                << row.contact;
}

void TestContactDialog::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(bool, contact);

    ContactDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("ContactDialog"));
    QCOMPARE(dialog.size(), QSize(420, 250));
    const auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    if (!contact) {
        QCOMPARE(widget->geometry(), geometry);
        return;
    }
    // A contact value is shown whole however wide its font draws it: its label grows to the
    // right, its copy button moves along.
    QCOMPARE(widget->y(), geometry.y());
    QCOMPARE(widget->height(), geometry.height());
    if (qobject_cast<const QLabel *>(widget)) {
        QCOMPARE(widget->x(), geometry.x());
        QVERIFY(widget->width() >= geometry.width());
    } else {
        QVERIFY(widget->x() >= geometry.x());
        QCOMPARE(widget->width(), geometry.width());
    }
}

void TestContactDialog::showsContactData()
{
    ContactDialog dialog;
    QVERIFY(QRegularExpression(QStringLiteral("^[a-z]+@[a-z.]+\\.[a-z]+$"))
                .match(ContactDialog::serviceEmail())
                .hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^400-\\d{3}-\\d{4}$"))
                .match(ContactDialog::serviceHotline())
                .hasMatch());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_6"))->text(),
             ContactDialog::serviceEmail());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_10"))->text(),
             ContactDialog::serviceHotline());
    for (const char *icon : {"emailIconLabel", "qqIconLabel", "phoneIconLabel"}) {
        const auto *label = dialog.findChild<QLabel *>(QLatin1String(icon));
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
    }
    for (const char *copy : {"copyEmailButton", "copyWeChatButton", "copyPhoneButton"}) {
        const auto *button = dialog.findChild<QAbstractButton *>(QLatin1String(copy));
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->text().isEmpty());
    }
}

void TestContactDialog::copy_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("signalIndex");
    QTest::addColumn<QString>("copied");

    QTest::newRow("e-mail") << QStringLiteral("copyEmailButton") << 0
                            << ContactDialog::serviceEmail();
    QTest::newRow("public account")
        << QStringLiteral("copyWeChatButton") << 1 << QStringLiteral("[orvo customer service]");
    QTest::newRow("hot line") << QStringLiteral("copyPhoneButton") << 2
                              << ContactDialog::serviceHotline();
}

// Each copy button puts its contact (the account's name through the translation) on the
// clipboard and reports exactly its own click.
void TestContactDialog::copy()
{
    QFETCH(QString, button);
    QFETCH(int, signalIndex);
    QFETCH(QString, copied);

    BracketTranslator translator;
    QCoreApplication::installTranslator(&translator);
    ContactDialog dialog;
    QSignalSpy email(&dialog, &ContactDialog::send_copy_email);
    QSignalSpy qq(&dialog, &ContactDialog::send_copy_qq);
    QSignalSpy phone(&dialog, &ContactDialog::send_copy_phone);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    dialog.findChild<QAbstractButton *>(button)->click();
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), copied);
    const QList<int> counts{email.count(), qq.count(), phone.count()};
    QList<int> expected{0, 0, 0};
    expected[signalIndex] = 1;
    QCOMPARE(counts, expected);
}

// The offscreen platform, like every platform, always has a clipboard while the application
// lives; the application's clipboard is missing only without an application object, which a
// child process reaches by ending its application before the clicks.
void TestContactDialog::copyWithoutClipboard()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kCopyWithoutClipboard)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
             QStringLiteral("reported 3, clipboard absent"));
}

// Esc closes the dialog as its close button does.
void TestContactDialog::showsAgainAfterClose()
{
    ContactDialog dialog;
    QPointer<ContactDialog> guard(&dialog);
    for (int round = 0; round < 4; ++round) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (round % 2 == 0)
            dialog.findChild<QAbstractButton *>(QStringLiteral("closeButton"))->click();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard);
        QVERIFY(!dialog.isVisible());
    }
}

// The dialog follows the pointer by the distance moved since the left-button press, and stops
// following once the button is released; other buttons do not drag.
void TestContactDialog::dragging()
{
    ContactDialog dialog;
    dialog.move(100, 100);
    sendMouse(&dialog, QEvent::MouseButtonPress, {300, 300}, Qt::RightButton);
    sendMouse(&dialog, QEvent::MouseMove, {350, 350}, Qt::RightButton);
    QCOMPARE(dialog.pos(), QPoint(100, 100));

    sendMouse(&dialog, QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton);
    sendMouse(&dialog, QEvent::MouseMove, {330, 280}, Qt::LeftButton);
    QCOMPARE(dialog.pos(), QPoint(130, 80));
    sendMouse(&dialog, QEvent::MouseMove, {310, 340}, Qt::LeftButton);
    QCOMPARE(dialog.pos(), QPoint(110, 140));

    sendMouse(&dialog, QEvent::MouseButtonRelease, {310, 340}, Qt::LeftButton);
    // Only a new press starts another drag.
    sendMouse(&dialog, QEvent::MouseMove, {400, 400}, Qt::LeftButton);
    QCOMPARE(dialog.pos(), QPoint(110, 140));
}

// Every button and icon says what it is.
void TestContactDialog::accessibleNames()
{
    ContactDialog dialog;
    QList<QWidget *> named;
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        named.append(button);
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            named.append(label);
    }
    QCOMPARE(named.size(), 7);
    QStringList names;
    for (QWidget *widget : named) {
        const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
        names.append(name);
    }
    // Three copy buttons, three icons and the close button, no two alike.
    names.removeDuplicates();
    QCOMPARE(names.size(), 7);
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], kCopyWithoutClipboard) == 0)
        return copyAfterApplicationEnds(argc, argv);
    QApplication app(argc, argv);
    TestContactDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_contactdialog.moc"
