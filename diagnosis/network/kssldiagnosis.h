#pragma once

#include <QStringList>

#include <functional>

#include "engine/kdiagnosistoolbase.h"

// Tells a general TLS connection error from an untrusted certificate authority when HTTPS pages
// cannot be fetched, using what the account component's embedded browser last recorded.
class KSslDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QStringList pages;        // HTTPS pages tried in order
        int pageTimeoutMs = 5000; // wait for each page
        // The system is at least version 6.0 (service pack 0).
        std::function<bool()> isVersion6OrLater;
        // Seconds since 1970 for the age of the browser's record.
        std::function<qint64()> now;
        Options();
    };

    explicit KSslDiagnosis(QObject *parent = nullptr);
    explicit KSslDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KSslDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // True at the first page that comes without error and with a non-empty body.
    bool probeHttpsPages() const;

private:
    Options m_options;
};
