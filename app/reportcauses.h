#pragma once

#include <QVector>

#include "engine/kdiagnosistypes.h"

// Which findings of a pass follow from another one. With the local network down, the service
// hosts, TLS, the time servers and the rest of what needs the network fail too; those failures
// are consequences, and the help desk should read one root cause with its consequences
// instead of a row of peers. The same holds for a wrong clock (TLS fails on certificates that
// are not yet or no longer valid), unreachable service hosts (TLS and the security software
// check, which needs the service to answer) and a missing or broken suite installation (no
// cloud service, no launcher to check).
namespace reportcauses {

struct Finding
{
    KDiagnosisType type = NoDiagnosis;
    KProblemType problem = NoProblem;
    bool measured = true;
};

// For each finding, the position of the root cause it is a consequence of (a finding with a
// problem that is itself no consequence); -1 for a root cause and for a finding that neither
// found a problem nor failed to measure.
QVector<int> rootCauses(const QVector<Finding> &findings);

} // namespace reportcauses
