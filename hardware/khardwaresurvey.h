#pragma once

#include <QByteArray>
#include <QString>

#include "platform/hardwarefacts.h"

// Gathers the texts the identifiers are digests of, from the facts of one set of sources. May
// block for seconds (disk commands, the management query): call it off the GUI thread.
class KHardwareSurvey
{
public:
    explicit KHardwareSurvey(platform::hardware::Sources sources = platform::hardware::Sources());

    // The first of drives 0-3 that answers an ATA IDENTIFY; otherwise the disk descriptions,
    // asked for on a thread of their own and waited for at most 3 s (empty on time-out). The
    // descriptions' text is kept for the process, per sources, once one was found.
    QByteArray diskText() const;

    // The physical adapters' addresses, for the first identifier.
    QString adapterText() const;

    // The transports' addresses, for the second identifier.
    QString transportText() const;

private:
    QByteArray describedDiskText() const;

    platform::hardware::Sources m_sources;
};
