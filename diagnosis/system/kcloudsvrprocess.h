#pragma once

#include <atomic>

#include <QObject>

// How the cloud service stands; the first failing step of the check decides.
enum CloudSvrHealth
{
    Healthy = 0,
    NotFound = 1,              // no suite process hosts the service
    ImplementationMissing = 2, // "orvocloudsvrimp.dll" not loaded
    PluginRunnerMissing = 3,   // "kpluginrunner.dll" not loaded
    LumodeskMissing = 4,       // "lumodesk.dll" not loaded
    ServiceMutexMissing = 5,   // loaded, but not yet (or no longer) up and running
};

// The suite's cloud service: the background suite process that hosts the cloud account
// plug-in. Finds it, judges it, ends it and starts it anew through the suite's launcher, and
// tells whether a login has completed. Its calls block (they wait for processes) and run on the
// diagnosis worker thread, so its signals reach receivers on the GUI thread as queued calls.
class KCloudSvrProcess : public QObject
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        int lookIntervalMs = 1000;      // between two looks of waitForCloudService
        int terminateTimeoutMs = 10000; // for an ended service to be gone
    };

    // The program's one controller, built on first use with the production values.
    static KCloudSvrProcess &instance();

    explicit KCloudSvrProcess(const Options &options, QObject *parent = nullptr);
    ~KCloudSvrProcess() override;

    // The process id of the running service; 0 when none. Of the suite processes, walked by
    // name in ascending order and each name's processes in snapshot order, the service is one
    // with "orvocloudsvrimp.dll" loaded or "/lumodesk" on its command line; a later name's
    // match replaces an earlier one.
    quint32 findCloudServiceProcess() const;

    CloudSvrHealth checkHealth() const;

    // Looks for the service up to `tries` times, the look interval apart; 0 when not found.
    quint32 waitForCloudService(int tries) const;

    // Ends the running service and waits until it is gone; true also when none runs. Emits
    // finished() when a service was ended.
    bool terminateCloudService();

    // Starts the service through the suite's launcher unless one runs (then false at once):
    // emits prepareStart(), launches, waits up to three looks for the new process (false when
    // none comes), emits started(pid), then gives it up to `limitMs` to send its first network
    // data. True once the new process runs; whether it is healthy yet is the caller's question.
    bool restartCloudService(int limitMs);

    // True once the account component has recorded a completed login.
    bool isLoginDone() const;

    // The process id of the service the last restart found; 0 before.
    quint32 startedProcessId() const;

signals:
    void prepareStart();
    void started(int processId);
    void finished();

private:
    void startLauncher() const;

    Options m_options;
    std::atomic<quint32> m_startedProcessId{0};
};
