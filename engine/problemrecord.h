#pragma once

#include <QMetaType>
#include <QVector>

#include "engine/kdiagnosistypes.h"

// One result of one diagnosis in one pass; 0 stands for "none" in problem and repair.
struct ProblemRecord
{
    KDiagnosisType type = NoDiagnosis;
    KProblemType problem = NoProblem;
    KRepairType repair = NoMethod;
};

bool operator==(const ProblemRecord &left, const ProblemRecord &right);
bool operator!=(const ProblemRecord &left, const ProblemRecord &right);

// The records of one detect phase plus its repair phase, in repair order.
using DiagnosisPass = QVector<ProblemRecord>;

// The four status panels of the main window; the numbers are what the listener receives.
enum class DiagnosisPanel : int
{
    NoPanel = 0,
    LocalNetwork = 1,
    OrvoNetwork = 2,
    SystemEnvironment = 3,
    OrvoEnvironment = 4,
};

DiagnosisPanel panelOf(KDiagnosisType type);

// Makes the engine's value types usable in queued connections and signal spies. Safe to call
// any number of times from any thread.
void registerDiagnosisMetaTypes();

Q_DECLARE_METATYPE(ProblemRecord)
