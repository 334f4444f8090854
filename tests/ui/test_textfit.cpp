/*
 * A Qt test that drives the main window into several states, shows the contact dialog, and
 * measures every visible label and button text against the room its widget gives it. The catalogue
 * is installed before any widget exists. Each data row holds a Shape callback, which a fresh
 * window receives right after it is shown. faults() then returns one readable line per text that
 * is too wide or too high, sits below its parent, or is left in Chinese under English. It also
 * reports a panel that overlaps the one above it, and an empty list passes the row.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

#include "engine/kdiagnosistranslate.h"
#include "engine/problemrecord.h"
#include "tests/common/temporarystores.h"
#include "ui/contactdialog.h"
#include "ui/mainwindow2.h"

// Every text of the window and of the contact dialog fits its widget, measured with the
// widget's own font, in the catalogue that NIMBREL_TEST_CATALOGUE names ("en" when unset).
namespace {

using Problems = QVector<KProblemType>;
using Shape = std::function<void(MainWindow2 &)>;

// Pixels taken off each button's width before its text is compared, so a text that only just
// touches the button's edges still fails.
const int kButtonRoom = 12;

QString catalogue()
{
    // An unset variable and one set to an empty string both give an empty QString, so both fall
    // back to "en".
    const QString named = qEnvironmentVariable("NIMBREL_TEST_CATALOGUE");
    return named.isEmpty() ? QStringLiteral("en") : named;
}

// The window is built with no diagnosis tools and a login check that always answers false, so only
// its own texts appear.
std::unique_ptr<MainWindow2> makeWindow()
{
    MainWindow2::LoginWatch watch;
    watch.isLoginDone = [] {
        return false;
    };
    return std::make_unique<MainWindow2>(
        [] { return std::vector<std::shared_ptr<KDiagnosisToolBase>>(); }, std::move(watch),
        KLaunchParameters({QStringLiteral("nimbrel-detect")}, QString()));
}

// Follows QLabel's own choice: with AutoText, the Qt::mightBeRichText heuristic decides, so
// measuring matches what the label draws.
bool isRichText(const QLabel *label)
{
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The room the text takes: one line per line of the text, or wrapped at the label's width.
QSize textSize(const QLabel *label)
{
    // Rich text is laid out in a QTextDocument with the label's font and no margin, and the ideal
    // width and height are rounded up, so a fraction of a pixel still counts as needed room.
    if (isRichText(label)) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        if (label->wordWrap())
            document.setTextWidth(label->width());
        return QSize(static_cast<int>(std::ceil(document.idealWidth())),
                     static_cast<int>(std::ceil(document.size().height())));
    }
    // The 10000-pixel height leaves the wrap width as the only limit, so the height returned is
    // what the wrapped text needs; size() with no flags starts a new line at each newline.
    const QFontMetrics metrics(label->font());
    if (label->wordWrap())
        return metrics
            .boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text())
            .size();
    return metrics.size(0, label->text());
}

// How much of the widget's width its parents leave visible.
int visibleWidth(const QWidget *widget)
{
    // Walks up to the window, narrowing [left, right) to what each ancestor shows. Example: a
    // 200-wide widget at x=50 in a 180-wide parent gives offset 50, left 0 and right min(200,
    // 130), so 130 is visible. At x=-20, left becomes 20.
    int left = 0;
    int right = widget->width();
    int offset = 0;
    for (const QWidget *w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->x();
        left = std::max(left, -offset);
        right = std::min(right, w->parentWidget()->width() - offset);
    }
    return std::max(0, right - left);
}

// Widgets without an object name are named by their class, so every fault line still points
// somewhere.
QString describe(const QWidget *widget, const QString &text, const QString &fault)
{
    return QStringLiteral("%1 \"%2\": %3")
        .arg(widget->objectName().isEmpty() ? QLatin1String(widget->metaObject()->className())
                                            : widget->objectName(),
             text, fault);
}

bool hasHan(const QString &text)
{
    // Checks single UTF-16 units from U+3000 to U+9FFF, which covers CJK punctuation, kana and the
    // common ideographs.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF; });
}

// Every shown text of `top` that its widget cuts, and in English every text left in Chinese.
QStringList faults(QWidget *top)
{
    QStringList found;
    const bool english = catalogue() == QLatin1String("en");
    for (QLabel *label : top->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(top))
            continue;
        const QSize needed = textSize(label);
        // The room is whichever is narrower: the label's contents rectangle or the part its
        // ancestors leave visible.
        const int room = std::min(label->contentsRect().width(), visibleWidth(label));
        if (needed.width() > room)
            found.append(describe(label, label->text(),
                                  QStringLiteral("%1 wide in %2").arg(needed.width()).arg(room)));
        // Only wrapped labels get a height check, since an unwrapped label's height comes from its
        // line count.
        if (label->wordWrap() && needed.height() > label->height())
            found.append(describe(
                label, label->text(),
                QStringLiteral("%1 high in %2").arg(needed.height()).arg(label->height())));
        // The label's y and height are compared with its direct parent only, in the parent's
        // coordinates.
        if (label->y() + label->height() > label->parentWidget()->height())
            found.append(describe(label, label->text(), QStringLiteral("below its parent")));
        if (english && hasHan(label->text()))
            found.append(describe(label, label->text(), QStringLiteral("not in English")));
    }
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(top))
            continue;
        const QFontMetrics metrics(button->font());
        int needed = metrics.size(0, button->text()).width();
        // An icon takes room beside the text, so its configured width is added to what the button
        // needs.
        if (!button->icon().isNull())
            needed += button->iconSize().width();
        const int room = std::min(button->width(), visibleWidth(button)) - kButtonRoom;
        if (needed > room)
            found.append(describe(button, button->text(),
                                  QStringLiteral("%1 wide in %2").arg(needed).arg(room)));
        if (english && hasHan(button->text()))
            found.append(describe(button, button->text(), QStringLiteral("not in English")));
    }
    // Panels that grew for their texts pushed the ones below them down.
    QRect above;
    // The order matters: each visible panel is checked against the last visible one before it. The
    // default QRect is empty, so the first panel never counts as overlapping.
    for (const char *name : {"locaNetworkWidget", "orvoNetworkWidget", "systemEnvironmentWidget",
                             "orvoEnvironmentWidget"}) {
        const QWidget *panel = top->findChild<QWidget *>(QLatin1String(name));
        if (!panel || !panel->isVisibleTo(top))
            continue;
        if (panel->geometry().intersects(above))
            found.append(QStringLiteral("%1 overlaps the panel above it").arg(QLatin1String(name)));
        above = panel->geometry();
    }
    return found;
}

// Each panel's problems, in slices as long as the panel shows at once.
QVector<Problems> panelProblems(int panel)
{
    // Panels are numbered from 1, so panel n reads entry n-1.
    static const QVector<Problems> all = {
        {LocalNetworkProblem_Disabled},
        {OrvoNetworkProblem_OrvoUnconnectable, OrvoNetworkProblem_CdnUnconnectable,
         OrvoNetworkProblem_PluginUnconnectable, OrvoNetworkProblem_AliyunUnconnectable,
         DnsProblem_DnsAbnormal, DnsProblem_DnsRegeditAbnormal, SslProblem_ConnectError,
         SslProblem_CertAuthorityInvalid, ProtocolIPv6Detected},
        {SecuritySoftwareProblem_360Safe, SecuritySoftwareProblem_LdTerm,
         SystemTimeProblem_TimeError, FireWallProblem_DomainIsEnabled,
         FireWallProblem_PrivateEnabled, FireWallProblem_PublicIsEnabled},
        {ProxyProblem_LoginProxyInvalid,
         ProxyProblem_IEProxyOnly,
         ProxyProblem_AutoConfigURL,
         ProxyProblem_UnknownProblem,
         CloudServiceProblem_NotLoadOrvocloudsvrimp,
         CloudServiceProblem_NotLoadOrvocloudsvrimp2,
         CloudServiceProblem_NotLoadPluginrunner,
         CloudServiceProblem_NotLoadLumodesk,
         CloudServiceProblem_NotLoadLumoaccoutsdk,
         CloudServiceProblem_NotRunning,
         CloudServiceProblem_WndAbnormal,
         CloudServiceProblem_TerminateFailed,
         OrvoEnvironmentProblem_VersionTooOld,
         OrvoEnvironmentProblem_RegeditAbnormal,
         OrvoEnvironmentProblem_InstallAbnormal,
         OrvoEnvironmentProblem_AccountFileEncrypted,
         OrvoEnvironmentProblem_FolderDisableReadWrite,
         CertificateProblem_VerifyFailed,
         PluginProblem_LumoRunIniEncrypted,
         PluginProblem_AccountIndexHtmlEncrypted}};
    // How many problems each panel shows at once. Panel 2 has 9 problems in slices of 2, which
    // gives 5 slices, the last of them holding one problem. Panel 4's 20 problems give 4 slices of
    // 5.
    static const int shown[] = {1, 2, 3, 5};
    QVector<Problems> slices;
    const Problems &problems = all.at(panel - 1);
    for (int first = 0; first < problems.size(); first += shown[panel - 1])
        slices.append(problems.mid(first, shown[panel - 1]));
    return slices;
}

QVector<KProblemType> everyProblem()
{
    QVector<KProblemType> problems;
    for (int panel = 1; panel <= 4; ++panel) {
        for (const Problems &slice : panelProblems(panel))
            problems += slice;
    }
    return problems;
}

// A pass whose records give the summary its shape: `repaired` records repaired by every
// automatic method in turn, `unfixed` records left with every manual method in turn, the
// problems taken from the whole list in turn.
DiagnosisPass passOf(int repaired, int unfixed)
{
    // The four panels together list 36 problems, so any record count past 36 wraps through the
    // list again.
    const QVector<KProblemType> problems = everyProblem();
    DiagnosisPass pass;
    int next = 0;
    // One record per diagnosis is shown, so each record gets a type of its own.
    int type = 0;
    // Example: passOf(2, 2) gives types 1 to 4 and the first four problems. The repair methods are
    // ClearLoginProxy+0, ClearLoginProxy+1, then Manual_Close+0 and Manual_Close+1.
    for (int i = 0; i < repaired; ++i)
        pass.append({static_cast<KDiagnosisType>(++type), problems.at(next++ % problems.size()),
                     static_cast<KRepairType>(ProxyMethod_ClearLoginProxy + i % 9)});
    for (int i = 0; i < unfixed; ++i)
        pass.append({static_cast<KDiagnosisType>(++type), problems.at(next++ % problems.size()),
                     static_cast<KRepairType>(FireWallMethod_Manual_Close + i % 17)});
    return pass;
}

} // namespace

// Lets QTest store a std::function in a data column and fetch it back.
Q_DECLARE_METATYPE(Shape)

class TestTextFit final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowTextsFit_data();
    void windowTextsFit();
    void contactDialogTextsFit();

private:
    // Lives as long as the test object, so it spans every test function.
    TemporaryStores m_stores;
    // Kept as a member because the application holds only a pointer to an installed translator,
    // which must outlive every lookup.
    QTranslator m_translator;
};

// The texts are translated once, when first used, so the catalogue goes in first.
void TestTextFit::initTestCase()
{
    QVERIFY(m_translator.load(QStringLiteral(":/translations/knimbrel_") + catalogue()));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestTextFit::windowTextsFit_data()
{
    QTest::addColumn<Shape>("shape");

    QTest::newRow("start screen") << Shape([](MainWindow2 &) {});
    // One row per slice of panel 4, the panel with the most slices. Smaller panels wrap with the
    // modulo, so the row for slice 3 shows panel 3's slice 1 and panel 1's only slice.
    for (int slice = 0; slice < panelProblems(4).size(); ++slice) {
        QTest::addRow("run, problems slice %d", slice) << Shape([slice](MainWindow2 &window) {
            window.onDiagnosisStart();
            window.onDiagnosisProgress(100);
            for (int panel = 1; panel <= 4; ++panel) {
                const QVector<Problems> slices = panelProblems(panel);
                window.onPanelFinished(panel, slices.value(slice % slices.size()));
            }
        });
    }
    QTest::newRow("repair phase") << Shape([](MainWindow2 &window) {
        window.onDiagnosisStart();
        window.onRepairPhaseStart();
        window.onRepairProgress(100);
    });
    // The "every problem unfixed" row uses one unfixed record per listed problem, 36 in all, so
    // each problem appears once.
    const struct
    {
        const char *name;
        int repaired;
        int unfixed;
    } summaries[] = {{"summary, no problem", 0, 0},
                     {"summary, repaired", 9, 0},
                     {"summary, unfixed", 0, 17},
                     {"summary, repaired and unfixed", 2, 2},
                     {"summary, every problem unfixed", 0, everyProblem().size()}};
    for (const auto &summary : summaries) {
        // Each pass is built here and captured by value, so every row's callback owns its records.
        const DiagnosisPass pass = passOf(summary.repaired, summary.unfixed);
        QTest::newRow(summary.name) << Shape([pass](MainWindow2 &window) {
            window.onDiagnosisStart();
            window.onRepairPhaseStart();
            window.onRunFinished(pass);
        });
    }
}

void TestTextFit::windowTextsFit()
{
    QFETCH(Shape, shape);
    // A new window per row keeps one shape's widgets and sizes from carrying into the next.
    const auto window = makeWindow();
    // The window is shown first so that widgets have real geometry before the shape changes it.
    window->showMainWindow();
    shape(*window);
    const QStringList found = faults(window.get());
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void TestTextFit::contactDialogTextsFit()
{
    ContactDialog dialog;
    dialog.show();
    const QStringList found = faults(&dialog);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    // The contacts are shown whole, each with its copy button after it.
    const struct
    {
        const char *value;
        const char *copy;
    } contacts[] = {{"label_6", "copyEmailButton"},
                    {"label_8", "copyWeChatButton"},
                    {"label_10", "copyPhoneButton"}};
    // Each copy button must begin at or after the right end of its value's unwrapped text. If it
    // starts earlier, the text runs under it even when the label itself is wide enough.
    for (const auto &contact : contacts) {
        const auto *value = dialog.findChild<QLabel *>(QLatin1String(contact.value));
        const auto *copy = dialog.findChild<QWidget *>(QLatin1String(contact.copy));
        QVERIFY2(copy->x() >=
                     value->x() + QFontMetrics(value->font()).size(0, value->text()).width(),
                 contact.value);
    }
}

QTEST_MAIN(TestTextFit)
#include "test_textfit.moc"
