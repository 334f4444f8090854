#pragma once

#include "platform/packetcapture.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>

// Waits until a process sends TCP data on one of its own connections. The cloud service
// restart uses it to tell that a new service process came up and talks.
enum TrafficOutcome
{
    ProbeFailed = 0,   // no socket, or bind / receive-all refused
    ProbeDataSeen = 1, // the process sent a segment with payload from one of its ports
    ProbeTimedOut = 2, // the time limit passed first
};

// One run of the probe. The caller creates the socket (watchProcessTraffic does it all).
struct TrafficProbe
{
    static constexpr int kBufferSize = 10240;
    static constexpr int kReceiveLimit = kBufferSize - 1;
    static constexpr int kIdleSleepMs = 1000;
    static constexpr int kPortRefreshMs = 1000;
    // recv is only bounded by this, so the time limit is tested at least this often.
    static constexpr int kReceiveTimeoutMs = 200;

    QString bindAddress; // empty until chosen
    QSet<quint16> watchedPorts;
    std::unique_ptr<platform::capture::CaptureSocket> socket; // null or invalid: none
    quint32 processId = 0;
    qint32 timeLimitMs = 0;
    bool bound = false;
    bool done = false;
    QByteArray buffer = QByteArray(kBufferSize, '\0');
    int bufferLength = kBufferSize;
    TrafficOutcome outcome = ProbeFailed;

    // Sets the outcome unless one was set already; the first one wins.
    void finish(TrafficOutcome result);
};

// Runs the probe until it has an outcome; blocks for up to about its time limit.
void runTrafficProbe(TrafficProbe &probe);

// Prepares a probe for `pid` (opens the capture socket) and runs it.
TrafficOutcome watchProcessTraffic(quint32 pid, qint32 timeLimitMs);
