#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Watches one restart of the cloud service, which the launcher starts with its trigger-dot
// switch: the suite's components then stamp when each stage of the login chain was reached.
// When the watch ends (time-out, a further restart, or the program's exit) the monitor reports
// how far and how fast the chain got, as the event "login_lumo_triggerdotinfo". It never
// writes or clears the stamps. GUI thread only.
class KTriggerDotMonitor : public QObject
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        std::function<qint64()> now; // milliseconds since 1970
        Options();
    };

    // Reads its three settings from the suite's common settings, once.
    explicit KTriggerDotMonitor(QObject *parent = nullptr);
    explicit KTriggerDotMonitor(const Options &options, QObject *parent = nullptr);
    // Reports "quit" while a watch is in progress.
    ~KTriggerDotMonitor() override;

    // The login chain's stages in their order; a stage's position is its index.
    static const QStringList &stageNames();

    // A restart began. A watch in progress ends with a "retry" report when its grace time has
    // passed; a restart within the grace time only folds into it (the retry count grows). The
    // watch then starts anew from now. Nothing when switched off.
    void startWatch();
    bool isWatching() const;

    // Reads the stamped stages and posts the report with `status`; resets the retry count.
    void reportWatch(const QString &status);

private slots:
    void onTimeout();

private:
    qint64 now() const;

    Options m_options;
    bool m_enabled = true;
    quint32 m_retryCount = 0;
    quint32 m_graceTimeMs = 0;
    qint64 m_watchStart = 0;
    QTimer m_timer;
};
