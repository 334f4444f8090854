/*
 * Checks the rows of KUnfixedIssueWidget. setIssue fills two labels: the problem text with its
 * index prefix, and a rich-text link sentence. A click on the rendered link emits
 * clickLinkActivated with the row's repair method and address. The helpers tell the labels apart
 * by vertical order, hover pixel by pixel until the pointing-hand cursor shows, and press and
 * release there. rowText parses the link label's HTML to compare plain words and anchor apart.
 * Only linkClick needs a shown window.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "engine/endpoints.h"
#include "engine/kdiagnosistranslate.h"
#include "ui/kunfixedissuewidget.h"

namespace {

// The row's two labels, told apart by their place: the problem on top, the link under it.
QLabel *rowLabel(const KUnfixedIssueWidget &row, bool lower)
{
    const QList<QLabel *> labels = row.findChildren<QLabel *>();
    if (labels.size() != 2)
        return nullptr;
    // The label with the larger y is the lower one; with y values 0 and 24 and lower true,
    // firstIsLower is false, so index 1 is returned.
    const bool firstIsLower = labels.at(0)->y() > labels.at(1)->y();
    return labels.at(firstIsLower == lower ? 0 : 1);
}

QLabel *problemLabel(const KUnfixedIssueWidget &row)
{
    return rowLabel(row, false);
}

QLabel *linkLabel(const KUnfixedIssueWidget &row)
{
    return rowLabel(row, true);
}

void sendMouse(QLabel *label, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    // Moves carry no triggering button, while press and release carry the left one; `buttons` is
    // the state after the event, so a release passes NoButton.
    QMouseEvent event(type, pos, label->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    // sendEvent is synchronous, so any cursor change the label makes in answer is already in place
    // when it returns.
    QCoreApplication::sendEvent(label, &event);
}

// Hovers along the label's middle line until the label shows the link cursor, as a user
// looking for the link would; a null point when no part of the text is a link.
QPoint findLink(QLabel *label)
{
    // Scans each pixel column at mid-height from the left and stops at the first one over the
    // anchor.
    for (int x = 0; x < label->width(); ++x) {
        const QPoint pos(x, label->height() / 2);
        sendMouse(label, QEvent::MouseMove, pos, Qt::NoButton);
        if (label->cursor().shape() == Qt::PointingHandCursor)
            return pos;
    }
    return QPoint();
}

void click(QLabel *label, const QPoint &pos)
{
    sendMouse(label, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    sendMouse(label, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

} // namespace

class TestUnfixedIssueWidget final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowText_data();
    void rowText();
    void linkClick_data();
    void linkClick();
    void emptyAddressEmitsNothing();
};

void TestUnfixedIssueWidget::initTestCase()
{
    // Lets QSignalSpy keep the signal's KRepairType argument in a QVariant, so linkClick can read
    // it back with value<KRepairType>().
    qRegisterMetaType<KRepairType>("KRepairType");
}

void TestUnfixedIssueWidget::rowText_data()
{
    QTest::addColumn<KProblemType>("problem");
    QTest::addColumn<KRepairType>("repair");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("problemText");
    QTest::addColumn<QString>("linkPlainText");
    QTest::addColumn<QString>("anchorText");
    QTest::addColumn<QString>("anchorHref");

    // Index 3 becomes the "3. " prefix; the plain words and the anchor run together as rendered,
    // and only "reset DNS" carries the help-desk address.
    QTest::newRow("third, DNS with article")
        << DnsProblem_DnsAbnormal << DnsMethod_Manual_Reset << 3
        << QStringLiteral("3. DNS abnormal") << QStringLiteral("\u2022 pleasereset DNS")
        << QStringLiteral("reset DNS") << QString::fromLatin1(endpoints::kHelpDeskResetDns);
    // A repair with no article: no fragment is an anchor, so both collected strings stay empty.
    QTest::newRow("twelfth, words only")
        << DnsProblem_DnsAbnormal << CloudServiceMethod_Manaul_RestartComputer << 12
        << QStringLiteral("12. DNS abnormal")
        << QStringLiteral("\u2022 please restart your computer to repair the cloud service")
        << QString() << QString();
}

// The link sentence is read back the way the label renders it: plain words, then the anchor
// that the rich-text reader closed at the end.
void TestUnfixedIssueWidget::rowText()
{
    QFETCH(KProblemType, problem);
    QFETCH(KRepairType, repair);
    QFETCH(int, index);
    QFETCH(QString, problemText);
    QFETCH(QString, linkPlainText);
    QFETCH(QString, anchorText);
    QFETCH(QString, anchorHref);

    KUnfixedIssueWidget row;
    row.setIssue(problem, repair, index);
    QCOMPARE(problemLabel(row)->text(), problemText);

    QTextDocument document;
    document.setHtml(linkLabel(row)->text());
    QCOMPARE(document.toPlainText(), linkPlainText);
    QString foundText;
    QString foundHref;
    // Walks the fragments of the first block only; anchor text is joined across fragments, and the
    // href of the last anchor fragment is kept.
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.isAnchor()) {
            foundText += it.fragment().text();
            foundHref = format.anchorHref();
        }
    }
    QCOMPARE(foundText, anchorText);
    QCOMPARE(foundHref, anchorHref);
}

void TestUnfixedIssueWidget::linkClick_data()
{
    QTest::addColumn<KRepairType>("repair");
    QTest::addColumn<QString>("address");

    QTest::newRow("article") << FireWallMethod_Manual_Close
                             << QString::fromLatin1(endpoints::kHelpDeskCloseFirewall);
    QTest::newRow("no address") << SecuritySoftwareMethod_LocalSolved << QString();
}

// A real click on the rendered link: only a row with an address has something to click, and
// the click reports the row's repair method with that address.
void TestUnfixedIssueWidget::linkClick()
{
    QFETCH(KRepairType, repair);
    QFETCH(QString, address);

    // Sized and exposed before hovering, so the labels have real geometry and make the cursor
    // changes findLink looks for.
    QWidget window;
    window.resize(260, 80);
    auto *row = new KUnfixedIssueWidget(&window);
    row->setIssue(FireWallProblem_DomainIsEnabled, repair, 1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Created after setIssue, so only the click can be counted.
    QSignalSpy spy(row, &KUnfixedIssueWidget::clickLinkActivated);

    QLabel *label = linkLabel(*row);
    const QPoint link = findLink(label);
    QCOMPARE(link.isNull(), address.isEmpty());
    if (!link.isNull())
        click(label, link);

    if (address.isEmpty()) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<KRepairType>(), repair);
        QCOMPARE(spy.at(0).at(1).toString(), address);
    }
}

void TestUnfixedIssueWidget::emptyAddressEmitsNothing()
{
    KUnfixedIssueWidget row;
    row.setIssue(DnsProblem_DnsAbnormal, DnsMethod_Manual_Reset, 1);
    QSignalSpy spy(&row, &KUnfixedIssueWidget::clickLinkActivated);
    // Called directly with an empty link while the row's repair has an article, so the empty
    // argument alone must keep the signal silent.
    row.onLinkActivated(QString());
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(TestUnfixedIssueWidget)
#include "test_unfixedissuewidget.moc"
