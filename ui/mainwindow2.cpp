/*
 * Drives the diagnosis window's widgets while a KMainWindowController runs the work. The
 * on-methods take a run's events: they set the four check panels spinning, settle each panel with
 * a pass or warning icon and its problem lines, and at the end swap the panels for a summary with
 * scrolling lists of repaired and unfixed problems. Every panel change shifts the panels below it,
 * so geometry is changed by offsets during a run. resetView puts it back from fixed values and the
 * saved status-icon homes. The shared loading effect holds the status labels still spinning. Rows
 * made for a summary are kept in lists and deleted on restart. Closing only hides the window and
 * polls the login state.
 */
#include "ui/mainwindow2.h"

#include <algorithm>
#include <utility>

#include <QByteArray>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include "diagnosis/kdiagnosistoolfactory.h"
#include "engine/diagnosisrunresult.h"
#include "engine/kdiagnosistranslate.h"
#include "runtime/kprocess.h"
#include "suite/cefnetworkerror.h"
#include "telemetry/ktelemetrycatalogue.h"
#include "ui/contactdialog.h"
#include "ui/klisttext.h"
#include "ui/kloadingeffectobject.h"
#include "ui/ktextfit.h"
#include "ui/kunfixedissuewidget.h"
#include "ui_mainwindow2.h"

namespace {

// Height one detail line adds to a panel; the panels below move down by the same amount.
const int kLineStep = 20;
// Least vertical steps between repaired rows and between unfixed rows; a wrapped row takes more.
const int kRepairedRowStep = 26;
const int kUnfixedRowStep = 52;
// Lowest bottom edge the unfixed section may reach, in its parent's coordinates; rows beyond it
// scroll.
const int kUnfixedSectionBottom = 490;
// Panels are numbered 1 to 4 throughout.
const int kPanelCount = 4;
// Texts keep clear of the window's 20-pixel margins and of the icons beside them.
const int kIconGap = 4;
// Right edge for summary texts; fitStatusLine subtracts the status widget's x to use it inside
// that widget.
const int kContentRight = 240;
// The summary's scroll bar takes this much of its content's width once it shows.
const int kScrollBarWidth = 8;
const int kRepairedRowGap = 6;
const int kUnfixedRowGap = 12;

const char kProgressStyle[] = "font: 24 12pt \"Microsoft YaHei\";color: #417FF9;";
const char kSummaryStyle[] = "font: 24 14.5pt \"Microsoft YaHei\";color: #36425A;";
const char kRepairedLabelStyle[] =
    "QLabel{font-family: MicrosoftYaHei;color: #36425A;height: 20px;line-height: 20px;}";
const char kScrollAreaStyle[] = "QScrollArea{background-color:white;border: 1px solid;"
                                "border-radius: 4px;border-color: rgb(234, 236, 238);}";
const char kScrollBarStyle[] =
    "QScrollBar:vertical{width:8px;background:rgba(0,0,0,0%);margin:0px,0px,0px,0px;"
    "padding-top:9px;padding-bottom:9px;}"
    "QScrollBar::handle:vertical{width:8px;background:rgba(0,0,0,25%); border-radius:4px;"
    "min-height:20;}"
    "QScrollBar::handle:vertical:hover{width:8px;background:rgba(0,0,0,50%); "
    "border-radius:4px;min-height:20;}"
    "QScrollBar::add-line:vertical{height:0px;width:8px;}"
    "QScrollBar::sub-line:vertical{height:0px;width:8px;}";
const char kScrolledContentStyle[] = "QWidget{ background-color:white;}";
// The round start button shows focus as a ring around itself instead of a rectangle.
const char kStartFocusStyle[] =
    "\nQPushButton:focus{\nborder: 6px solid rgba(65,127,249,0.35);\noutline: none;\n}";

void shiftDown(QWidget *widget, int dy)
{
    widget->move(widget->x(), widget->y() + dy);
}

void shiftRight(QWidget *widget, int dx)
{
    widget->move(widget->x() + dx, widget->y());
}

void growHeight(QWidget *widget, int dh)
{
    widget->resize(widget->width(), widget->height() + dh);
}

void setImage(QLabel *label, KLazyImage &image)
{
    label->setPixmap(image.pixmap());
}

// A scroll area fills its section below the section's 30-pixel title line.
void fitScrollArea(QScrollArea *area)
{
    // The area's parent is its section, so the area must be parented before this runs.
    const QWidget *section = area->parentWidget();
    area->setGeometry(0, 30, section->width(), section->height() - 30);
}

QScrollArea *createScrollArea(QWidget *section, QWidget *content)
{
    // The area is a child of the section, and once setWidget runs it holds the content, whose own
    // geometry sets the scrolled height.
    auto *area = new QScrollArea(section);
    area->setStyleSheet(QLatin1String(kScrollAreaStyle));
    area->verticalScrollBar()->setStyleSheet(QLatin1String(kScrollBarStyle));
    // The rows are laid out for the content's width; only the height scrolls.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    fitScrollArea(area);
    return area;
}

QString problemText(KProblemType problem)
{
    return KDiagnosisTranslate::instance().problemText(problem);
}

} // namespace

// Runs with the production tool factory, a default login watch and the process's launch
// parameters.
MainWindow2::MainWindow2(QWidget *parent)
    : MainWindow2(&diagnosistools::createProductionTools, LoginWatch(),
                  KLaunchParameters::instance(), parent)
{}

MainWindow2::MainWindow2(KDiagnosisServer::ToolFactory toolFactory, LoginWatch loginWatch,
                         const KLaunchParameters &launchParameters, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_shared<Ui::MainWindow2>())
    , m_controller(std::make_unique<KMainWindowController>(this, std::move(toolFactory),
                                                           std::move(loginWatch)))
    , m_launchParameters(launchParameters)
{
    // The form must exist before the title, timers and fits below touch its widgets.
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    applyTitle();
    // The timer is created before connectControls connects its timeout.
    m_loginWatchTimer = new QTimer(this);
    // Polled at the login watch's interval once the window is hidden.
    m_loginWatchTimer->setInterval(m_controller->loginWatch().intervalMs);
    m_loadingEffect = new KLoadingEffectObject(this);
    connectControls();

    // Only the panels and the start button show before a run; the result sections appear when it
    // ends.
    m_ui->localNetworkDetail->hide();
    m_ui->noProblemWidget->hide();
    m_ui->successRepairWidget->hide();
    m_ui->footWidget->hide();
    m_ui->noRepairWidget->hide();
    createScrollAreas();
    setImage(m_ui->localNetworkIcon, m_localNetworkImage);
    setImage(m_ui->orvoNetworkIcon, m_orvoNetworkImage);
    setImage(m_ui->systemEnvironmentIcon, m_systemEnvironmentImage);
    setImage(m_ui->orvoEnvironmentIcon, m_orvoEnvironmentImage);
    m_loadingEffect->setPixmap(m_loadingImage.pixmap());
    // The status icons' form positions are saved before any run moves them; resetPanel restores
    // them.
    for (int number = 1; number <= kPanelCount; ++number)
        m_statusHomes.append(panel(number).status->geometry());
    // The focus ring rule is appended, so the form's own button style still applies.
    m_ui->startButton->setStyleSheet(m_ui->startButton->styleSheet() +
                                     QLatin1String(kStartFocusStyle));
    fitFixedTexts();

    // An autostart launch begins a run before the configurations are refreshed.
    if (m_launchParameters.isAutoStart())
        startDiagnosis(true);
    m_controller->refreshConfigurations();
}

// The controller and its server go first (the server waits for its worker), then the widgets
// the server reports to.
MainWindow2::~MainWindow2()
{
    m_controller.reset();
}

// Gathers one panel's widgets; any number other than 1, 2 or 3 gives panel 4, so callers check the
// range. Panels have 1, 2, 3 and 5 detail lines.
MainWindow2::Panel MainWindow2::panel(int number) const
{
    const Ui::MainWindow2 &ui = *m_ui;
    switch (number) {
    case 1:
        return {ui.locaNetworkWidget,
                ui.localNeworkLabel,
                ui.localNetworkIcon,
                ui.localNetworkStatus,
                {ui.localNetworkDetail}};
    case 2:
        return {ui.orvoNetworkWidget,
                ui.orvoNetworkLabel,
                ui.orvoNetworkIcon,
                ui.orvoNetworkStatus,
                {ui.orvoNetworkDetail1, ui.orvoNetworkDetail2}};
    case 3:
        return {ui.systemEnvironmentWidget,
                ui.systemEnvironmentLabel,
                ui.systemEnvironmentIcon,
                ui.systemEnvironmentStatus,
                {ui.systemEnvironmentDetail1, ui.systemEnvironmentDetail2,
                 ui.systemEnvironmentDetail3}};
    default:
        return {ui.orvoEnvironmentWidget,
                ui.orvoEnvironmentLabel,
                ui.orvoEnvironmentIcon,
                ui.orvoEnvironmentStatus,
                {ui.orvoEnvironmentDetail1, ui.orvoEnvironmentDetail2, ui.orvoEnvironmentDetail3,
                 ui.orvoEnvironmentDetail4, ui.orvoEnvironmentDetail5}};
    }
}

void MainWindow2::applyTitle()
{
    // The default title carries the diagnosis version.
    QString title = tr("ORVO LoginDiagnositic") + telemetry::diagnosisVersion();
    if (m_launchParameters.hasKey(QStringLiteral("title"))) {
        // A "title" launch parameter holds Base64 of UTF-8 text; when it decodes to something
        // non-empty, it replaces the default.
        const QString decoded = QString::fromUtf8(
            QByteArray::fromBase64(m_launchParameters.value(QStringLiteral("title")).toLatin1()));
        if (!decoded.isEmpty())
            title = decoded;
    }
    m_ui->label->setText(title);
    // The title shrinks to end 4 pixels left of the close button.
    textfit::fitLine(m_ui->label, m_ui->closeButton->x() - kIconGap);
    // The window title and the spoken name match the shown title.
    setWindowTitle(title);
    setAccessibleName(title);
}

void MainWindow2::fitFixedTexts()
{
    for (int number = 1; number <= kPanelCount; ++number) {
        const Panel parts = panel(number);
        // Each panel name ends 4 pixels left of its status icon; the icon and status take the name
        // as their spoken name until a run adds its state.
        textfit::fitLine(parts.name, parts.status->x() - kIconGap);
        parts.icon->setAccessibleName(parts.name->text());
        parts.status->setAccessibleName(parts.name->text());
    }
    textfit::fitLine(m_ui->noProblemTitleLabel, kContentRight);
    // The right edge is the detail's own, so it never widens: it wraps and grows downwards, and
    // both enclosing widgets grow by the same amount so nothing is clipped.
    const int grown =
        textfit::fitWrapped(m_ui->noProblemChildDetail,
                            m_ui->noProblemChildDetail->x() + m_ui->noProblemChildDetail->width());
    growHeight(m_ui->noProblemChildWidget, grown);
    growHeight(m_ui->noProblemWidget, grown);
    // Buttons keep their size; only their font shrinks.
    textfit::fitButton(m_ui->feedbackButton);
    textfit::fitButton(m_ui->startButton);

    m_ui->closeButton->setAccessibleName(tr("Close"));
    m_ui->startButton->setAccessibleName(tr("Start diagnosis"));
    m_ui->noProblemChildIcon->setAccessibleName(tr("Hint"));
    m_ui->noRepairChildIcon->setAccessibleName(tr("Warning"));
}

// The status line sits beside its icon and ends at the window's right margin.
void MainWindow2::fitStatusLine()
{
    // kContentRight in the status widget's coordinates: with the widget at x 20, the label may
    // reach 220.
    textfit::fitLine(m_ui->diagnosisStatusLabel, kContentRight - m_ui->diagnosisStatusWidget->x());
    m_ui->diagnosisStatusIcon->setAccessibleName(m_ui->diagnosisStatusLabel->text());
}

void MainWindow2::nameStatus(int number, const QString &state)
{
    const Panel parts = panel(number);
    // Spoken as the panel's name, a colon and its state.
    parts.status->setAccessibleName(tr("%1: %2").arg(parts.name->text(), state));
}

void MainWindow2::connectControls()
{
    connect(m_ui->startButton, &QPushButton::clicked, this, &MainWindow2::rece_start_btn_clicked);
    connect(m_ui->feedbackButton, &QPushButton::clicked, this,
            &MainWindow2::rece_feedback_button_clicked);
    connect(m_ui->restartButton, &QPushButton::clicked, this,
            &MainWindow2::rece_restart_button_clicked);
    connect(m_ui->contactButton, &QPushButton::clicked, this,
            &MainWindow2::rece_contact_button_clicked);
    connect(m_ui->closeButton, &QPushButton::clicked, this,
            &MainWindow2::rece_close_button_clicked);
    connect(m_loginWatchTimer, &QTimer::timeout, this, &MainWindow2::recv_login_status_timeout);
}

ContactDialog &MainWindow2::contactDialog()
{
    // Made on first use as its own top-level window; its three signals are connected once, here.
    if (!m_contactDialog) {
        m_contactDialog = std::make_shared<ContactDialog>();
        connect(m_contactDialog.get(), &ContactDialog::send_copy_email, this,
                &MainWindow2::rece_copy_email_clicked);
        connect(m_contactDialog.get(), &ContactDialog::send_copy_qq, this,
                &MainWindow2::rece_copy_qq_clicked);
        connect(m_contactDialog.get(), &ContactDialog::send_copy_phone, this,
                &MainWindow2::rece_copy_phone_clicked);
    }
    return *m_contactDialog;
}

void MainWindow2::createScrollAreas()
{
    m_ui->successRepairChildWidget->setStyleSheet(QLatin1String(kScrolledContentStyle));
    // Both sections start 220 by 50 at (20, 115), with 210-wide content that grows row by row in
    // showRepaired and showUnfixed.
    m_ui->successRepairChildWidget->setGeometry(0, 10, 210, 6);
    m_ui->successRepairWidget->setGeometry(20, 115, 220, 50);
    m_ui->successRepairTitleLabel->move(0, 0);
    m_repairedScrollArea =
        createScrollArea(m_ui->successRepairWidget, m_ui->successRepairChildWidget);

    // Unparented until createScrollArea hands it to the scroll area.
    m_unfixedContentWidget = new QWidget;
    m_unfixedContentWidget->setStyleSheet(QLatin1String(kScrolledContentStyle));
    m_unfixedContentWidget->setGeometry(0, 10, 210, 0);
    m_ui->noRepairWidget->setGeometry(20, 115, 220, 50);
    // The unfixed title sits 20 pixels in, right of its warning icon at the section's corner.
    m_ui->noRepairTitleLabel->move(20, 0);
    m_ui->noRepairChildIcon->move(0, 0);
    m_unfixedScrollArea = createScrollArea(m_ui->noRepairWidget, m_unfixedContentWidget);
}

void MainWindow2::showMainWindow()
{
    // The controller's showWindow runs before the window appears.
    m_controller->showWindow();
    show();
}

void MainWindow2::startDiagnosis(bool autostart)
{
    m_controller->startDiagnosis(autostart);
}

void MainWindow2::onDiagnosisStart()
{
    // The start button is disabled and doubles as the progress readout, starting at 0%.
    m_ui->startButton->setEnabled(false);
    onDiagnosisProgress(0);
    for (int number = 1; number <= kPanelCount; ++number) {
        QLabel *status = panel(number).status;
        // A silent pass starts the panels again for every diagnosis.
        m_loadingEffect->removeLabel(status);
        // Removing first keeps one entry per status label even when a label is still registered.
        m_loadingEffect->addLabel(status);
        setImage(status, m_loadingImage);
        nameStatus(number, tr("checking"));
    }
    // Started once every label is registered; each tick turns all of them together.
    m_loadingEffect->timer()->start();
    setImage(m_ui->diagnosisStatusIcon, m_diagnosingImage);
    m_ui->diagnosisStatusLabel->setText(tr("login exception, diagnosing repair"));
    // The style goes in before fitting: a fit that shrinks the font stores it for the sheet it
    // found, so setting a sheet afterwards would drop the fitted size.
    m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kProgressStyle));
    fitStatusLine();
}

void MainWindow2::onDiagnosisProgress(int percent)
{
    // The start button's text is the percentage, e.g. "45%"; its spoken name carries it too.
    m_ui->startButton->setText(QStringLiteral("%1%").arg(percent));
    m_ui->startButton->setAccessibleName(tr("Diagnosis progress %1%").arg(percent));
}

void MainWindow2::onPanelFinished(int number, const QVector<KProblemType> &problems)
{
    // Out-of-range numbers are dropped here because panel() would map them to panel 4.
    if (number < 1 || number > kPanelCount)
        return;
    QLabel *status = panel(number).status;
    // This panel stops spinning; the others keep turning until they finish or endSpinners runs.
    m_loadingEffect->removeLabel(status);
    if (problems.isEmpty()) {
        setImage(status, m_successImage);
        nameStatus(number, tr("passed"));
        return;
    }
    setImage(status, m_warningImage);
    nameStatus(number, tr("problems found"));
    // Panel 1 shows its single line; the others show a bullet per problem, up to 2, 3 or 5.
    if (number == 1)
        growLocalNetworkPanel();
    else if (number == 2)
        growOrvoNetworkPanel(problems);
    else if (number == 3)
        growSystemEnvironmentPanel(problems);
    else
        growOrvoEnvironmentPanel(problems);
    // Wrapping comes after the texts are set, since it measures them.
    wrapPanelDetails(number);
}

void MainWindow2::wrapPanelDetails(int number)
{
    const Panel parts = panel(number);
    // Growth of the details placed so far, and that growth as it stood before the last detail.
    int grown = 0;
    int grownBeforeLast = 0;
    for (QLabel *detail : parts.details) {
        // Empty and hidden detail lines take no room and are skipped.
        if (detail->text().isEmpty() || !detail->isVisibleTo(parts.widget))
            continue;
        // Each detail first moves down by the wrapping above it, then wraps 4 pixels short of the
        // status icon. E.g. detail 1 growing by 20 moves detail 2 down by 20. The panel, the
        // panels below and, for panel 2, the status icon then move by the totals.
        shiftDown(detail, grown);
        grownBeforeLast = grown;
        grown += textfit::fitWrapped(detail, parts.status->x() - kIconGap);
    }
    if (grown == 0)
        return;
    // The second panel's status icon stands beside its last detail line, the others' beside
    // their first.
    if (number == 2)
        shiftDown(parts.status, grownBeforeLast);
    growHeight(parts.widget, grown);
    for (int below = number + 1; below <= kPanelCount; ++below)
        shiftDown(panel(below).widget, grown);
}

void MainWindow2::growLocalNetworkPanel()
{
    // The problem list is not used: panel 1 shows its one line whatever the problems are.
    m_ui->localNetworkDetail->show();
    growHeight(m_ui->locaNetworkWidget, kLineStep);
    shiftDown(m_ui->localNetworkStatus, kLineStep);
    shiftDown(m_ui->orvoNetworkWidget, kLineStep);
    shiftDown(m_ui->systemEnvironmentWidget, kLineStep);
    shiftDown(m_ui->orvoEnvironmentWidget, kLineStep);
}

void MainWindow2::growOrvoNetworkPanel(const QVector<KProblemType> &problems)
{
    QLabel *const details[] = {m_ui->orvoNetworkDetail1, m_ui->orvoNetworkDetail2};
    // At most two lines; e.g. three problems add two lines, 40 pixels. The status moves with each
    // line to stay beside the last one.
    for (int i = 0; i < problems.size() && i < 2; ++i) {
        shiftDown(m_ui->orvoNetworkStatus, kLineStep);
        shiftDown(m_ui->systemEnvironmentWidget, kLineStep);
        shiftDown(m_ui->orvoEnvironmentWidget, kLineStep);
        growHeight(m_ui->orvoNetworkWidget, kLineStep);
        details[i]->setText(bulletText(problemText(problems.at(i))));
    }
}

void MainWindow2::growSystemEnvironmentPanel(const QVector<KProblemType> &problems)
{
    QLabel *const details[] = {m_ui->systemEnvironmentDetail1, m_ui->systemEnvironmentDetail2,
                               m_ui->systemEnvironmentDetail3};
    // The status moves down once, whatever the number of problems, while each of up to three lines
    // grows the panel and pushes panel 4 down.
    shiftDown(m_ui->systemEnvironmentStatus, kLineStep);
    for (int i = 0; i < problems.size() && i < 3; ++i) {
        shiftDown(m_ui->orvoEnvironmentWidget, kLineStep);
        growHeight(m_ui->systemEnvironmentWidget, kLineStep);
        details[i]->setText(bulletText(problemText(problems.at(i))));
    }
}

void MainWindow2::growOrvoEnvironmentPanel(const QVector<KProblemType> &problems)
{
    QLabel *const details[] = {m_ui->orvoEnvironmentDetail1, m_ui->orvoEnvironmentDetail2,
                               m_ui->orvoEnvironmentDetail3, m_ui->orvoEnvironmentDetail4,
                               m_ui->orvoEnvironmentDetail5};
    // Panel 4 is the last, so its up to five lines grow only itself.
    shiftDown(m_ui->orvoEnvironmentStatus, kLineStep);
    for (int i = 0; i < problems.size() && i < 5; ++i) {
        growHeight(m_ui->orvoEnvironmentWidget, kLineStep);
        details[i]->setText(bulletText(problemText(problems.at(i))));
    }
}

void MainWindow2::onRepairPhaseStart()
{
    // Panels still spinning when repairs begin are marked passed.
    endSpinners(true);
    m_ui->startButton->setEnabled(false);
    onDiagnosisProgress(0);
    setImage(m_ui->diagnosisStatusIcon, m_repairingImage);
    // The icon and label move 40 pixels right; resetView puts them back, so they do not drift over
    // runs.
    shiftRight(m_ui->diagnosisStatusIcon, 40);
    shiftRight(m_ui->diagnosisStatusLabel, 40);
    m_ui->diagnosisStatusLabel->setText(tr("trying to repair..."));
    m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kProgressStyle));
    fitStatusLine();
}

void MainWindow2::endSpinners(bool showSuccess)
{
    for (int number = 1; number <= kPanelCount; ++number) {
        QLabel *status = panel(number).status;
        // Only panels still spinning are touched; with showSuccess false, they keep their last
        // pixmap for the caller to clear.
        if (!m_loadingEffect->contains(status))
            continue;
        m_loadingEffect->removeLabel(status);
        if (showSuccess) {
            setImage(status, m_successImage);
            nameStatus(number, tr("passed"));
        }
    }
    // The timer stops even when no panel was still spinning.
    m_loadingEffect->timer()->stop();
}

void MainWindow2::onRepairProgress(int percent)
{
    onDiagnosisProgress(percent);
}

void MainWindow2::onRunFinished(const DiagnosisPass &pass)
{
    // The summary comes from this one pass: an empty detail means nothing was found; otherwise the
    // solved and unsolved lists fill the repaired and unfixed sections.
    const DiagnosisRunResult result({pass});
    endSpinners(true);
    m_ui->startButton->hide();
    m_ui->locaNetworkWidget->hide();
    m_ui->orvoNetworkWidget->hide();
    m_ui->systemEnvironmentWidget->hide();
    m_ui->orvoEnvironmentWidget->hide();
    // The status line moves up 120 pixels into the room the hidden panels leave.
    shiftDown(m_ui->diagnosisStatusWidget, -120);
    m_ui->restartButton->setIcon(m_restartImage.pixmap());
    m_ui->contactButton->setIcon(m_contactImage.pixmap());
    // The footer buttons get their icons before fitting, since fitButton counts the icon's width.
    textfit::fitButton(m_ui->restartButton);
    textfit::fitButton(m_ui->contactButton);
    m_ui->footWidget->show();

    if (result.detail.isEmpty()) {
        setImage(m_ui->diagnosisStatusIcon, m_greenSuccessImage);
        m_ui->diagnosisStatusLabel->setText(tr("diagnosis finish"));
        m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kSummaryStyle));
        fitStatusLine();
        setImage(m_ui->noProblemChildIcon, m_hintImage);
        m_ui->noProblemWidget->show();
        // resetView parks this section at y 400, so it shows at y 100.
        shiftDown(m_ui->noProblemWidget, -300);
    } else {
        setImage(m_ui->diagnosisStatusIcon, m_whiteSuccessImage);
        m_ui->diagnosisStatusLabel->setText(tr("repair finish"));
        m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kSummaryStyle));
        fitStatusLine();
        setImage(m_ui->noRepairChildIcon, m_warningImage);
        if (!result.solved.isEmpty())
            showRepaired(result.solved);
        if (!result.unsolved.isEmpty())
            showUnfixed(result.unsolved);
    }
    // The controller hears of the result after the view shows it.
    m_controller->finishVisibleRun(result);
    // For a debug repeat, the view is reset and a new, non-autostart run begins straight away.
    if (m_controller->repeatForDebugging(result)) {
        rece_restart_button_clicked();
        startDiagnosis(false);
    }
}

void MainWindow2::showRepaired(const QVector<ProblemRecord> &solved)
{
    // The title reads the translated prefix, the count and the noun, with no spaces added.
    m_ui->successRepairTitleLabel->setText(QStringLiteral("%1%2%3").arg(
        tr("successfully repaired"), QString::number(solved.size()), tr("problem")));
    textfit::fitLine(m_ui->successRepairTitleLabel, m_ui->successRepairWidget->width());
    // Rows stop 8 pixels short of the content's edge, clear of the scroll bar; with 210-wide
    // content, that is 202.
    const int right = m_ui->successRepairChildWidget->width() - kScrollBarWidth;
    int y = 10;
    for (int k = 1; k <= solved.size(); ++k) {
        auto *label = new QLabel(m_ui->successRepairChildWidget);
        label->setStyleSheet(QLatin1String(kRepairedLabelStyle));
        label->setText(
            numberedText(k, KDiagnosisTranslate::instance().repairText(solved.at(k - 1).repair)));
        label->adjustSize();
        label->move(12, y);
        // A long text wraps, and its row takes the room it needs.
        textfit::fitWrapped(label, right);
        // A one-line row, 20 tall, steps 26; a row wrapped to 40 steps 46.
        const int step = std::max(kRepairedRowStep, label->height() + kRepairedRowGap);
        y += step;
        m_repairedLabels.append(label);
        growHeight(m_ui->successRepairChildWidget, step);
        // Three rows show at once; the others scroll.
        if (k <= 3) {
            // Growing the visible section pushes the unfixed section down by the same step.
            growHeight(m_ui->successRepairWidget, step);
            shiftDown(m_ui->noRepairWidget, step);
        }
    }
    growHeight(m_ui->successRepairWidget, -12);
    shiftDown(m_ui->noRepairWidget, 60);
    // The scroll area is refitted only after all growth, so it fills the section's final height.
    fitScrollArea(m_repairedScrollArea);
    m_ui->successRepairWidget->show();
}

void MainWindow2::showUnfixed(const QVector<ProblemRecord> &unsolved)
{
    m_ui->noRepairTitleLabel->setText(
        QStringLiteral("%1%2%3").arg(tr("there are still"), QString::number(unsolved.size()),
                                     tr("issues that need to be fixed manually")));
    textfit::fitLine(m_ui->noRepairTitleLabel, m_ui->noRepairWidget->width());
    QWidget *section = m_ui->noRepairWidget;
    int y = 6;
    for (int k = 1; k <= unsolved.size(); ++k) {
        auto *row = new KUnfixedIssueWidget(m_unfixedContentWidget);
        // setIssue fits and sizes the row, so its height is known before the step is taken.
        row->setIssue(unsolved.at(k - 1).problem, unsolved.at(k - 1).repair, k);
        row->move(0, y);
        // A row whose texts wrap takes the room it needs.
        const int step = std::max(kUnfixedRowStep, row->height() + kUnfixedRowGap);
        y += step;
        m_unfixedIssueWidgets.append(row);
        connect(row, &KUnfixedIssueWidget::clickLinkActivated, this,
                &MainWindow2::onClickLinkActivated);
        growHeight(m_unfixedContentWidget, step);
        // The section grows down to the footer's top edge; further rows scroll.
        const int bottom = section->y() + section->height();
        // E.g. a section at y 115, 50 tall, grows by 52 for each of six unwrapped rows to 362; the
        // seventh would pass 490, so it is clamped to 375.
        if (bottom + step < kUnfixedSectionBottom)
            growHeight(section, step);
        else
            section->resize(section->width(), kUnfixedSectionBottom - section->y());
    }
    // Trimmed before the scroll area refits to the section's final size.
    growHeight(section, -18);
    fitScrollArea(m_unfixedScrollArea);
    section->show();
}

void MainWindow2::onSilentRunFinished(const QString &launchId, const QVector<DiagnosisPass> &passes)
{
    m_controller->finishSilentRun(launchId, passes);
    // The contact dialog is closed only if it was ever created.
    if (m_contactDialog)
        m_contactDialog->window()->close();
    close();
}

void MainWindow2::rece_start_btn_clicked()
{
    startDiagnosis(false);
}

void MainWindow2::rece_feedback_button_clicked()
{
    const QString link = m_controller->feedback();
    // An empty link from the controller opens nothing.
    if (!link.isEmpty())
        QDesktopServices::openUrl(QUrl(link));
}

void MainWindow2::rece_restart_button_clicked()
{
    // The controller resets first; then the rows made for the summary are deleted and the lists
    // emptied, so a new summary starts with none.
    m_controller->rediagnose();
    qDeleteAll(m_unfixedIssueWidgets);
    m_unfixedIssueWidgets.clear();
    qDeleteAll(m_repairedLabels);
    m_repairedLabels.clear();
    resetView();
}

void MainWindow2::resetView()
{
    m_ui->noProblemWidget->hide();
    // Every section goes back to fixed form values, undoing the offsets a run applied.
    m_ui->noProblemWidget->setGeometry(0, 400, 261, 191);
    m_ui->footWidget->hide();
    m_ui->successRepairWidget->setGeometry(20, 115, 220, 50);
    m_ui->successRepairChildWidget->setGeometry(0, 10, 210, 0);
    fitScrollArea(m_repairedScrollArea);
    m_ui->successRepairWidget->hide();
    m_ui->startButton->show();
    m_ui->startButton->setText(tr("start"));
    m_ui->startButton->setAccessibleName(tr("Start diagnosis"));
    // Refitted from the button's own sheet, since the text changed back from a percentage.
    textfit::fitButton(m_ui->startButton);
    m_ui->startButton->setEnabled(true);
    m_ui->diagnosisStatusWidget->setGeometry(20, 170, 250, 40);
    m_ui->diagnosisStatusIcon->setGeometry(0, 10, 24, 24);
    m_ui->diagnosisStatusIcon->setPixmap(QPixmap());
    m_ui->diagnosisStatusLabel->setGeometry(30, 10, 211, 24);
    m_ui->diagnosisStatusLabel->setText(QString());
    m_ui->diagnosisStatusWidget->show();

    // Spinners end before the panels reset, so no tick sets a turned pixmap on a cleared status
    // icon.
    endSpinners(false);
    for (int number = 1; number <= kPanelCount; ++number)
        resetPanel(number);

    m_ui->noRepairWidget->setGeometry(20, 115, 220, 50);
    m_unfixedContentWidget->setGeometry(0, 10, 210, 0);
    fitScrollArea(m_unfixedScrollArea);
    m_ui->noRepairWidget->hide();
}

void MainWindow2::resetPanel(int number)
{
    // Panel tops are 45 pixels apart, indexed by number minus 1, so number must be 1 to 4.
    static const int tops[] = {220, 265, 310, 355};
    const Panel parts = panel(number);
    parts.widget->setGeometry(20, tops[number - 1], 220, 40);
    // The status icon goes back to where the form puts it, level with the panel's own icon.
    parts.status->setGeometry(m_statusHomes.at(number - 1));
    parts.status->setPixmap(QPixmap());
    parts.status->setAccessibleName(parts.name->text());
    // Detail lines go back to one line each, 20 pixels apart; the first panel's one line is
    // hidden, not emptied.
    for (int i = 0; i < parts.details.size(); ++i) {
        QLabel *detail = parts.details.at(i);
        // Turning wrapping off and restoring the one-line geometry undo what wrapPanelDetails did;
        // panel 1's detail is narrower, 111 against 155.
        detail->setWordWrap(false);
        detail->setGeometry(25, 30 + kLineStep * i, number == 1 ? 111 : 155, 16);
        if (number == 1)
            detail->hide();
        else
            detail->clear();
    }
    parts.widget->show();
}

void MainWindow2::rece_contact_button_clicked()
{
    m_controller->reportAction(KMainWindowController::Action::Contact);
    // Shown, raised and activated so a hidden or covered dialog comes to the front.
    ContactDialog &dialog = contactDialog();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void MainWindow2::rece_close_button_clicked()
{
    // Closing only hides: the window and any contact dialog stay, and the login watch starts
    // polling.
    if (m_contactDialog)
        m_contactDialog->window()->hide();
    hide();
    m_loginWatchTimer->start();
    m_controller->startLoginWatch();
}

void MainWindow2::rece_copy_email_clicked()
{
    m_controller->reportAction(KMainWindowController::Action::CopyEmail);
}

void MainWindow2::rece_copy_qq_clicked()
{
    m_controller->reportAction(KMainWindowController::Action::CopyQq);
}

void MainWindow2::rece_copy_phone_clicked()
{
    m_controller->reportAction(KMainWindowController::Action::CopyHotline);
}

void MainWindow2::recv_login_status_timeout()
{
    // Only the hidden window waits for the login outcome.
    if (isVisible() || m_controller->checkLogin())
        m_loginWatchTimer->stop();
}

void MainWindow2::onClickLinkActivated(KRepairType repair, const QString &address)
{
    m_controller->reportSolutionLink(repair);
    // The click is always reported; the address opens only when KProcess::checkUrl accepts it.
    if (tessrt::ksafe::KProcess::checkUrl(address))
        QDesktopServices::openUrl(QUrl(address));
}

void MainWindow2::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        rece_close_button_clicked();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks the focused push button, or the start button when focus is elsewhere, in
        // either case only when it is visible and enabled. Enter is consumed even when nothing is
        // clicked.
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *button = focused ? focused : m_ui->startButton;
        if (button->isVisible() && button->isEnabled())
            button->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow2::mousePressEvent(QMouseEvent *event)
{
    // Mouse events go only to the drag helper; the base window handlers are not called.
    m_drag.press(this, event);
}

void MainWindow2::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void MainWindow2::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.release(event);
}
