#pragma once

#include <QString>

#include "engine/kdiagnosistoolbase.h"

class KCloudSvrProcess;

// Finds a cloud service that is missing, has not loaded its modules or is not up and running,
// and repairs by starting it anew, after cleaning the plug-in folders when they may be the
// cause. Stopping the user's running service needs the close permission; without it detect
// only looks and repair changes nothing.
class KCloudServiceDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        KCloudSvrProcess *cloudService; // not owned; the program's one controller
        // Config.ini beside the program: this tool's run policy and whether an administrator
        // chose the close permission there.
        QString configIniPath;
        QString pluginPool;         // the add-on pool that the clean-up empties
        int restartLimitMs = 10000; // for the restarted service's first network data
        int healthRounds = 10;      // checks of the restarted service
        int healthRoundMs = 1000;   // pause before each check
        Options();
    };

    explicit KCloudServiceDiagnosis(QObject *parent = nullptr);
    explicit KCloudServiceDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KCloudServiceDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // Whether detect may stop the running service and repair may restart it: only when
    // Config.ini sets "close_cloudsvr_allow" explicitly and this tool's run policy (which a
    // silent pass overrides) allows it.
    bool closePermission() const;

private:
    bool restartedHealthy();
    KRepairType manualMethod() const;

    Options m_options;
    bool m_closeChosen = false;
    bool m_terminateFailed = false;
};
