#pragma once

#include <optional>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "engine/kdiagnosistypes.h"
#include "services/feedback/kfeedbackanswer.h"

class QNetworkAccessManager;
class QNetworkReply;

// The feedback configuration that the suite's CDN publishes (which feedback page or detail code
// belongs to which problem), cached in the plug-in settings, and the feedback link built from
// it with the product and installation parameters the feedback service needs. GUI thread only.
class KFeedbackConfigMgr : public QObject
{
    Q_OBJECT
public:
    // Who is asking for feedback: the values every link carries.
    struct Identity
    {
        QString productId;
        QString productName; // already percent-encoded
        QString appName;
        QString appVersion;
        QString channel;
        QString hardwareId;
        QString installationGuid;
    };

    // What a test replaces; the defaults are the production values.
    struct Options
    {
        // Where the configuration is downloaded from when the cache names no "host" and
        // "filename".
        QString configFolder;
        QString configFileName;
        // The built-in base of links, when the cache names no "feedbackurl" or "defaulturl".
        QString feedbackPage;
        // Empty: this installation's identity (productionIdentity()), taken at construction.
        std::optional<Identity> identity;
        // A download still unfinished after this long is given up.
        int transferTimeoutMs = 30000;
        Options();
    };

    // The process-wide object with the production options, built on first use.
    static KFeedbackConfigMgr &instance();

    explicit KFeedbackConfigMgr(QObject *parent = nullptr);
    explicit KFeedbackConfigMgr(const Options &options, QObject *parent = nullptr);
    ~KFeedbackConfigMgr() override;

    // The identity of this installation: product id and name by the forced sign-in state, the
    // program's name, and the telemetry identity's version, channel, hardware id and GUID.
    static Identity productionIdentity();

    // Downloads the configuration when the cache is stale: no "lastupdate" that can be read, one
    // later than now, or one older than "ttl" seconds. Nothing once the configuration is
    // current in this process. Always true.
    bool refreshFeedbackConfig();

    void setUnitIds(const QStringList &unitIds);

    // The feedback link for `problems`, with `extra` as its "ext" parameter; empty when no base
    // address is known. Every parameter value but the product name is percent-encoded.
    QString buildFeedbackLink(const QVector<KProblemType> &problems, const QStringList &extra);

public slots:
    void onFinished(QNetworkReply *reply);

private:
    void store(const KFeedbackAnswer &answer);
    void loadEntries();
    QString linkParameters(const QStringList &extra) const;

    Options m_options;
    Identity m_identity;
    QStringList m_unitIds;
    bool m_current = false;
    QNetworkAccessManager *m_network = nullptr;
    bool m_entriesLoaded = false;
    // Each problem's entries in the order they were downloaded.
    QMap<KProblemType, QVector<FeedbackEntry>> m_entries;
};
