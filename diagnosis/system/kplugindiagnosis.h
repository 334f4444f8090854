#pragma once

#include <QString>

#include "engine/kdiagnosistoolbase.h"

// Finds cloud plug-in files whose content no longer reads as the suite wrote it (a
// document-encryption agent has usually enciphered them) and repairs by removing the plug-in
// folders, which the suite then fetches anew.
class KPluginDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QString pool; // the suite's add-on pool folder
        Options();
    };

    explicit KPluginDiagnosis(QObject *parent = nullptr);
    explicit KPluginDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KPluginDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

private:
    Options m_options;
};
