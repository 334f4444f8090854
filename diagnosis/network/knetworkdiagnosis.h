#pragma once

#include "engine/kdiagnosistoolbase.h"

// The shared base of the diagnoses that probe hosts: local network, service reachability and
// protocol policy. It adds no state; it marks the family.
class KNetworkDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    explicit KNetworkDiagnosis(QObject *parent = nullptr);
    ~KNetworkDiagnosis() override;
};
