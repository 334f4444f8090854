#pragma once

#include <memory>

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QVector>

#include "config/klaunchparameters.h"
#include "controller/kmainwindowcontroller.h"
#include "engine/idiagnosislistener.h"
#include "engine/kdiagnosisserver.h"
#include "ui/klazyimage.h"
#include "ui/kwindowdrag.h"

class ContactDialog;
class KLoadingEffectObject;
class KUnfixedIssueWidget;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QScrollArea;
class QTimer;
class QWidget;

namespace Ui {
class MainWindow2;
}

// The tool's only window: four status panels while a run is under way, then a summary with the
// repaired problems and the ones left to the user. Closing it keeps the process alive in the
// background until the login outcome is known and a silent pass has been stored and reported.
// What it decides and reports lives in KMainWindowController; the window shows.
class MainWindow2 : public QMainWindow, public IDiagnosisListener
{
    Q_OBJECT
public:
    using LoginWatch = KMainWindowController::LoginWatch;

    // Runs the production diagnoses with the process's own launch parameters.
    explicit MainWindow2(QWidget *parent = nullptr);
    MainWindow2(KDiagnosisServer::ToolFactory toolFactory, LoginWatch loginWatch,
                const KLaunchParameters &launchParameters = KLaunchParameters::instance(),
                QWidget *parent = nullptr);
    ~MainWindow2() override;

    void showMainWindow();

    void onDiagnosisStart() override;
    void onDiagnosisProgress(int percent) override;
    void onPanelFinished(int panel, const QVector<KProblemType> &problems) override;
    void onRepairPhaseStart() override;
    void onRepairProgress(int percent) override;
    void onRunFinished(const DiagnosisPass &pass) override;
    void onSilentRunFinished(const QString &launchId,
                             const QVector<DiagnosisPass> &passes) override;

public slots:
    void rece_start_btn_clicked();
    void rece_feedback_button_clicked();
    void rece_restart_button_clicked();
    void rece_contact_button_clicked();
    void rece_close_button_clicked();
    void rece_copy_email_clicked();
    void rece_copy_qq_clicked();
    void rece_copy_phone_clicked();
    void recv_login_status_timeout();
    void onClickLinkActivated(KRepairType repair, const QString &address);

protected:
    // Enter presses the focused button, else the start button; Esc does what the close button
    // does.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Panel
    {
        QWidget *widget = nullptr;
        QLabel *name = nullptr;
        QLabel *icon = nullptr;
        QLabel *status = nullptr;
        QVector<QLabel *> details;
    };
    // Panels count from 1, top to bottom.
    Panel panel(int number) const;

    void applyTitle();
    // The contact dialog, built and connected on first use.
    ContactDialog &contactDialog();
    void connectControls();
    void createScrollAreas();
    void startDiagnosis(bool autostart);
    void resetView();
    void resetPanel(int panel);
    void fitFixedTexts();
    void fitStatusLine();
    void nameStatus(int panel, const QString &state);
    // Stops every panel's spinner; a panel still spinning found nothing and shows so.
    void endSpinners(bool showSuccess);
    // Lets the panel's long detail lines wrap, moving what lies below them down.
    void wrapPanelDetails(int panel);
    void growLocalNetworkPanel();
    void growOrvoNetworkPanel(const QVector<KProblemType> &problems);
    void growSystemEnvironmentPanel(const QVector<KProblemType> &problems);
    void growOrvoEnvironmentPanel(const QVector<KProblemType> &problems);
    void showRepaired(const QVector<ProblemRecord> &solved);
    void showUnfixed(const QVector<ProblemRecord> &unsolved);

    std::shared_ptr<Ui::MainWindow2> m_ui;
    // Owns the diagnosis server, which reports to this window.
    std::unique_ptr<KMainWindowController> m_controller;
    KLazyImage m_localNetworkImage{":/image/localNetworkIcon.png"};
    KLazyImage m_orvoNetworkImage{":/image/orvoNetworkIcon.png"};
    KLazyImage m_systemEnvironmentImage{":/image/systemEnvironmentIcon.png"};
    KLazyImage m_orvoEnvironmentImage{":/image/orvoEnvironmentIcon.png"};
    KLazyImage m_loadingImage{":/image/loading16px.png"};
    KLazyImage m_warningImage{":/image/warning16px.png"};
    KLazyImage m_successImage{":/image/success16px.png"};
    KLazyImage m_diagnosingImage{":/image/diagnosing.png"};
    KLazyImage m_repairingImage{":/image/repairing.png"};
    KLazyImage m_whiteSuccessImage{":/image/whiteSuccess24px.png"};
    KLazyImage m_greenSuccessImage{":/image/greenSuccess24px.png"};
    KLazyImage m_hintImage{":/image/hint16px.png"};
    KLazyImage m_contactImage{":/image/contact16px.png"};
    KLazyImage m_restartImage{":/image/restart16px.png"};
    // Built when the user first asks for it; null until then.
    std::shared_ptr<ContactDialog> m_contactDialog;
    KWindowDrag m_drag;
    KLoadingEffectObject *m_loadingEffect = nullptr;
    QTimer *m_loginWatchTimer = nullptr;
    QList<KUnfixedIssueWidget *> m_unfixedIssueWidgets;
    QList<QLabel *> m_repairedLabels;
    QScrollArea *m_repairedScrollArea = nullptr;
    QScrollArea *m_unfixedScrollArea = nullptr;
    QWidget *m_unfixedContentWidget = nullptr;
    // Where the form puts each panel's status icon, in panel order.
    QVector<QRect> m_statusHomes;

    KLaunchParameters m_launchParameters;
};
