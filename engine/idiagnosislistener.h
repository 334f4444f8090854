#pragma once

#include <QString>
#include <QVector>

#include "engine/kdiagnosistypes.h"
#include "engine/problemrecord.h"

// What the diagnosis server tells its owner about a run. Every call arrives on the GUI thread.
class IDiagnosisListener
{
public:
    // A run's detection begins; in a silent run, before every diagnosis.
    virtual void onDiagnosisStart() = 0;
    // Percent of the detect phase done (visible runs only).
    virtual void onDiagnosisProgress(int percent) = 0;
    // The diagnoses of one panel are done; only the problems found (non-zero) are listed.
    virtual void onPanelFinished(int panel, const QVector<KProblemType> &problems) = 0;
    // The first repair step of a visible run begins.
    virtual void onRepairPhaseStart() = 0;
    // Percent of the repair phase done (visible runs only).
    virtual void onRepairProgress(int percent) = 0;
    // A visible run ended; the pass it recorded.
    virtual void onRunFinished(const DiagnosisPass &pass) = 0;
    // A silent run ended; every pass of the process, oldest first.
    virtual void onSilentRunFinished(const QString &launchId,
                                     const QVector<DiagnosisPass> &passes) = 0;

protected:
    // The server never owns its listener, so it is never deleted through this interface.
    ~IDiagnosisListener() = default;
};
