/*
 * Only forwards the parent to the tool base and holds no state.
 */
#include "diagnosis/network/knetworkdiagnosis.h"

KNetworkDiagnosis::KNetworkDiagnosis(QObject *parent)
    : KDiagnosisToolBase(parent)
{}

KNetworkDiagnosis::~KNetworkDiagnosis() = default;
