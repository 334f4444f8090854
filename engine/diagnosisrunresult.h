#pragma once

#include <QString>
#include <QVector>

#include "engine/kdiagnosistypes.h"
#include "engine/problemrecord.h"

// What a series of passes found: the latest record of every diagnosis that reported a problem,
// split into the problems that were repaired (or went away in a later pass) and the ones the
// user still has to fix.
class DiagnosisRunResult
{
public:
    // `passes` oldest first.
    explicit DiagnosisRunResult(const QVector<DiagnosisPass> &passes);

    // Every problem record of the first pass, in record order.
    QVector<ProblemRecord> detail_first;
    // One record per diagnosis with a problem, from the latest pass that reported it.
    QVector<ProblemRecord> detail;
    QVector<ProblemRecord> solved;
    QVector<ProblemRecord> unsolved;
    // The non-zero repair methods of `detail`, in its order.
    QVector<KRepairType> repairs;
    int passCount = 0;
};

// The records' problem names joined by "|"; empty text for no records.
QString problemNameList(const QVector<ProblemRecord> &records);
// The methods' repair names joined by "|"; empty text for no methods.
QString repairNameList(const QVector<KRepairType> &repairs);
