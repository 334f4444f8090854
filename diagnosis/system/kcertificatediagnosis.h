#pragma once

#include "diagnosis/system/kcodesigning.h"
#include "engine/kdiagnosistoolbase.h"

// Checks that the suite's launcher and cloud service are signed by the vendor; where the run
// policy permits it, the repair switches off the plug-in runner's signature verification.
class KCertificateDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        codesigning::TrustStore trust; // the system's trust store
    };

    explicit KCertificateDiagnosis(QObject *parent = nullptr);
    explicit KCertificateDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KCertificateDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // The common settings value the repair writes (as 1) to switch the verification off.
    static const char *const kVerificationOffSetting;

private:
    Options m_options;
};
