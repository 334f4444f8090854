#include "ui/mainwindow2.h"

#include <utility>

#include <QByteArray>
#include <QDesktopServices>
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
#include "ui/kunfixedissuewidget.h"
#include "ui_mainwindow2.h"

namespace {

const int kLineStep = 20;
const int kRepairedRowStep = 26;
const int kUnfixedRowStep = 52;
const int kUnfixedSectionBottom = 490;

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
    const QWidget *section = area->parentWidget();
    area->setGeometry(0, 30, section->width(), section->height() - 30);
}

QScrollArea *createScrollArea(QWidget *section, QWidget *content)
{
    auto *area = new QScrollArea(section);
    area->setStyleSheet(QLatin1String(kScrollAreaStyle));
    area->verticalScrollBar()->setStyleSheet(QLatin1String(kScrollBarStyle));
    area->setWidget(content);
    fitScrollArea(area);
    return area;
}

QString problemText(KProblemType problem)
{
    return KDiagnosisTranslate::instance().problemText(problem);
}

} // namespace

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
    m_ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    applyTitle();
    m_loginWatchTimer = new QTimer(this);
    m_loginWatchTimer->setInterval(m_controller->loginWatch().intervalMs);
    m_loadingEffect = new KLoadingEffectObject(this);
    connectControls();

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

void MainWindow2::applyTitle()
{
    QString title = tr("ORVO LoginDiagnositic") + telemetry::diagnosisVersion();
    if (m_launchParameters.hasKey(QStringLiteral("title"))) {
        const QString decoded = QString::fromUtf8(
            QByteArray::fromBase64(m_launchParameters.value(QStringLiteral("title")).toLatin1()));
        if (!decoded.isEmpty())
            title = decoded;
    }
    m_ui->label->setText(title);
    setWindowTitle(title);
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
    m_ui->successRepairChildWidget->setGeometry(0, 10, 210, 6);
    m_ui->successRepairWidget->setGeometry(20, 115, 220, 50);
    m_ui->successRepairTitleLabel->move(0, 0);
    m_repairedScrollArea =
        createScrollArea(m_ui->successRepairWidget, m_ui->successRepairChildWidget);

    m_unfixedContentWidget = new QWidget;
    m_unfixedContentWidget->setStyleSheet(QLatin1String(kScrolledContentStyle));
    m_unfixedContentWidget->setGeometry(0, 10, 210, 0);
    m_ui->noRepairWidget->setGeometry(20, 115, 220, 50);
    m_ui->noRepairTitleLabel->move(20, 0);
    m_ui->noRepairChildIcon->move(0, 0);
    m_unfixedScrollArea = createScrollArea(m_ui->noRepairWidget, m_unfixedContentWidget);
}

void MainWindow2::showMainWindow()
{
    m_controller->showWindow();
    show();
}

void MainWindow2::startDiagnosis(bool autostart)
{
    m_controller->startDiagnosis(autostart);
}

void MainWindow2::onDiagnosisStart()
{
    m_ui->startButton->setEnabled(false);
    m_ui->startButton->setText(QStringLiteral("0%"));
    QLabel *const statuses[] = {m_ui->localNetworkStatus, m_ui->orvoNetworkStatus,
                                m_ui->systemEnvironmentStatus, m_ui->orvoEnvironmentStatus};
    for (QLabel *status : statuses)
        m_loadingEffect->addLabel(status);
    m_loadingEffect->timer()->start();
    for (QLabel *status : statuses)
        setImage(status, m_loadingImage);
    setImage(m_ui->diagnosisStatusIcon, m_diagnosingImage);
    m_ui->diagnosisStatusLabel->setText(tr("login exception, diagnosing repair"));
    m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kProgressStyle));
}

void MainWindow2::onDiagnosisProgress(int percent)
{
    m_ui->startButton->setText(QStringLiteral("%1%").arg(percent));
}

void MainWindow2::onPanelFinished(int panel, const QVector<KProblemType> &problems)
{
    QLabel *const statuses[] = {m_ui->localNetworkStatus, m_ui->orvoNetworkStatus,
                                m_ui->systemEnvironmentStatus, m_ui->orvoEnvironmentStatus};
    if (panel < 1 || panel > 4)
        return;
    QLabel *status = statuses[panel - 1];
    m_loadingEffect->removeLabel(status);
    if (problems.isEmpty()) {
        setImage(status, m_successImage);
        return;
    }
    setImage(status, m_warningImage);
    if (panel == 1)
        growLocalNetworkPanel();
    else if (panel == 2)
        growOrvoNetworkPanel(problems);
    else if (panel == 3)
        growSystemEnvironmentPanel(problems);
    else
        growOrvoEnvironmentPanel(problems);
}

void MainWindow2::growLocalNetworkPanel()
{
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
    shiftDown(m_ui->orvoEnvironmentStatus, kLineStep);
    for (int i = 0; i < problems.size() && i < 5; ++i) {
        growHeight(m_ui->orvoEnvironmentWidget, kLineStep);
        details[i]->setText(bulletText(problemText(problems.at(i))));
    }
}

void MainWindow2::onRepairPhaseStart()
{
    m_ui->startButton->setEnabled(false);
    m_ui->startButton->setText(QStringLiteral("0%"));
    setImage(m_ui->diagnosisStatusIcon, m_repairingImage);
    shiftRight(m_ui->diagnosisStatusIcon, 40);
    shiftRight(m_ui->diagnosisStatusLabel, 40);
    m_ui->diagnosisStatusLabel->setText(tr("trying to repair..."));
    m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kProgressStyle));
}

void MainWindow2::onRepairProgress(int percent)
{
    onDiagnosisProgress(percent);
}

void MainWindow2::onRunFinished(const DiagnosisPass &pass)
{
    const DiagnosisRunResult result({pass});
    m_ui->startButton->hide();
    m_ui->locaNetworkWidget->hide();
    m_ui->orvoNetworkWidget->hide();
    m_ui->systemEnvironmentWidget->hide();
    m_ui->orvoEnvironmentWidget->hide();
    shiftDown(m_ui->diagnosisStatusWidget, -120);
    m_ui->restartButton->setIcon(m_restartImage.pixmap());
    m_ui->contactButton->setIcon(m_contactImage.pixmap());
    m_ui->footWidget->show();

    if (result.detail.isEmpty()) {
        setImage(m_ui->diagnosisStatusIcon, m_greenSuccessImage);
        m_ui->diagnosisStatusLabel->setText(tr("diagnosis finish"));
        m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kSummaryStyle));
        setImage(m_ui->noProblemChildIcon, m_hintImage);
        m_ui->noProblemWidget->show();
        shiftDown(m_ui->noProblemWidget, -300);
    } else {
        setImage(m_ui->diagnosisStatusIcon, m_whiteSuccessImage);
        m_ui->diagnosisStatusLabel->setText(tr("repair finish"));
        m_ui->diagnosisStatusLabel->setStyleSheet(QLatin1String(kSummaryStyle));
        setImage(m_ui->noRepairChildIcon, m_warningImage);
        if (!result.solved.isEmpty())
            showRepaired(result.solved);
        if (!result.unsolved.isEmpty())
            showUnfixed(result.unsolved);
    }
    m_controller->finishVisibleRun(result);
    if (m_controller->repeatForDebugging(result)) {
        rece_restart_button_clicked();
        startDiagnosis(false);
    }
}

void MainWindow2::showRepaired(const QVector<ProblemRecord> &solved)
{
    m_ui->successRepairTitleLabel->setText(QStringLiteral("%1%2%3").arg(
        tr("successfully repaired"), QString::number(solved.size()), tr("problem")));
    for (int k = 1; k <= solved.size(); ++k) {
        auto *label = new QLabel(m_ui->successRepairChildWidget);
        label->setStyleSheet(QLatin1String(kRepairedLabelStyle));
        label->setText(
            numberedText(k, KDiagnosisTranslate::instance().repairText(solved.at(k - 1).repair)));
        label->move(12, 10 + kRepairedRowStep * (k - 1));
        m_repairedLabels.append(label);
        growHeight(m_ui->successRepairChildWidget, kRepairedRowStep);
        // Three rows show at once; the others scroll.
        if (k <= 3) {
            growHeight(m_ui->successRepairWidget, kRepairedRowStep);
            shiftDown(m_ui->noRepairWidget, kRepairedRowStep);
        }
    }
    growHeight(m_ui->successRepairWidget, -12);
    shiftDown(m_ui->noRepairWidget, 60);
    fitScrollArea(m_repairedScrollArea);
    m_ui->successRepairWidget->show();
}

void MainWindow2::showUnfixed(const QVector<ProblemRecord> &unsolved)
{
    m_ui->noRepairTitleLabel->setText(
        QStringLiteral("%1%2%3").arg(tr("there are still"), QString::number(unsolved.size()),
                                     tr("issues that need to be fixed manually")));
    QWidget *section = m_ui->noRepairWidget;
    for (int k = 1; k <= unsolved.size(); ++k) {
        auto *row = new KUnfixedIssueWidget(m_unfixedContentWidget);
        row->setIssue(unsolved.at(k - 1).problem, unsolved.at(k - 1).repair, k);
        row->move(0, 6 + kUnfixedRowStep * (k - 1));
        m_unfixedIssueWidgets.append(row);
        connect(row, &KUnfixedIssueWidget::clickLinkActivated, this,
                &MainWindow2::onClickLinkActivated);
        growHeight(m_unfixedContentWidget, kUnfixedRowStep);
        // The section grows down to the footer's top edge; further rows scroll.
        const int bottom = section->y() + section->height();
        if (bottom + kUnfixedRowStep < kUnfixedSectionBottom)
            growHeight(section, kUnfixedRowStep);
        else
            section->resize(section->width(), kUnfixedSectionBottom - section->y());
    }
    growHeight(section, -18);
    fitScrollArea(m_unfixedScrollArea);
    section->show();
}

void MainWindow2::onSilentRunFinished(const QString &launchId, const QVector<DiagnosisPass> &passes)
{
    m_controller->finishSilentRun(launchId, passes);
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
    if (!link.isEmpty())
        QDesktopServices::openUrl(QUrl(link));
}

void MainWindow2::rece_restart_button_clicked()
{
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
    m_ui->noProblemWidget->setGeometry(0, 400, 261, 191);
    m_ui->footWidget->hide();
    m_ui->successRepairWidget->setGeometry(20, 115, 220, 50);
    m_ui->successRepairChildWidget->setGeometry(0, 10, 210, 0);
    fitScrollArea(m_repairedScrollArea);
    m_ui->successRepairWidget->hide();
    m_ui->startButton->show();
    m_ui->startButton->setText(tr("start"));
    m_ui->startButton->setEnabled(true);
    m_ui->diagnosisStatusWidget->setGeometry(20, 170, 250, 40);
    m_ui->diagnosisStatusIcon->setGeometry(0, 10, 24, 24);
    m_ui->diagnosisStatusIcon->setPixmap(QPixmap());
    m_ui->diagnosisStatusLabel->setGeometry(30, 10, 211, 24);
    m_ui->diagnosisStatusLabel->setText(QString());
    m_ui->diagnosisStatusWidget->show();

    m_ui->localNetworkDetail->hide();
    resetPanel(m_ui->locaNetworkWidget, 220, m_ui->localNetworkStatus);
    for (QLabel *detail : {m_ui->orvoNetworkDetail1, m_ui->orvoNetworkDetail2})
        detail->clear();
    resetPanel(m_ui->orvoNetworkWidget, 265, m_ui->orvoNetworkStatus);
    for (QLabel *detail : {m_ui->systemEnvironmentDetail1, m_ui->systemEnvironmentDetail2,
                           m_ui->systemEnvironmentDetail3})
        detail->clear();
    resetPanel(m_ui->systemEnvironmentWidget, 310, m_ui->systemEnvironmentStatus);
    for (QLabel *detail :
         {m_ui->orvoEnvironmentDetail1, m_ui->orvoEnvironmentDetail2, m_ui->orvoEnvironmentDetail3,
          m_ui->orvoEnvironmentDetail4, m_ui->orvoEnvironmentDetail5})
        detail->clear();
    resetPanel(m_ui->orvoEnvironmentWidget, 355, m_ui->orvoEnvironmentStatus);

    m_ui->noRepairWidget->setGeometry(20, 115, 220, 50);
    m_unfixedContentWidget->setGeometry(0, 10, 210, 0);
    fitScrollArea(m_unfixedScrollArea);
    m_ui->noRepairWidget->hide();
}

void MainWindow2::resetPanel(QWidget *panel, int y, QLabel *status)
{
    panel->setGeometry(20, y, 220, 40);
    status->setGeometry(192, 10, 16, 16);
    status->setPixmap(QPixmap());
    panel->show();
}

void MainWindow2::rece_contact_button_clicked()
{
    m_controller->reportAction(KMainWindowController::Action::Contact);
    contactDialog().show();
}

void MainWindow2::rece_close_button_clicked()
{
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
    if (tessrt::ksafe::KProcess::checkUrl(address))
        QDesktopServices::openUrl(QUrl(address));
}

void MainWindow2::mousePressEvent(QMouseEvent *event)
{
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
