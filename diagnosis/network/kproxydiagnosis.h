#pragma once

#include <QStringList>

#include "diagnosis/network/kproxysettingsstore.h"
#include "engine/kdiagnosistoolbase.h"

// Tries three ways out to the internet (the login proxy, the system proxy, direct), decides
// which configuration is at fault, and repairs it by rewriting the login proxy: a copy of the
// working system proxy, or switched off when only the direct way works.
class KProxyDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QStringList sites;        // plain HTTP home pages tried in order
        int siteTimeoutMs = 5000; // wait for each site
        Options();
    };

    explicit KProxyDiagnosis(QObject *parent = nullptr);
    explicit KProxyDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KProxyDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // True at the first site that comes through the record's way out without error and with a
    // body; a record that is not enabled reaches nothing and sends nothing.
    bool probeThroughProxy(const ProxyRecord &record) const;

    // The three ways out as the last detect found them.
    const ProxyRecord &loginProxy() const { return m_loginProxy; }
    const ProxyRecord &systemProxy() const { return m_systemProxy; }
    const ProxyRecord &directWay() const { return m_direct; }

private:
    bool fetchSite(const QString &address, const ProxyRecord &record) const;
    KProblemType decide() const;

    Options m_options;
    ProxyRecord m_loginProxy;
    ProxyRecord m_systemProxy;
    ProxyRecord m_direct;
};
