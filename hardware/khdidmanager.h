#pragma once

#include "hardware/khdidmanagerbase.h"

// The first hardware identifier ("InfoHD"): the MD5 of the disk text and the physical adapters'
// addresses, recomputed at most once a day. A reader waits for a mutex held elsewhere at most
// its time-out and then answers the stored value.
class KHdidManager : public KHdidManagerBase
{
public:
    explicit KHdidManager(Options options = Options());

    // The process-wide object, built on first use.
    static KHdidManager &instance();

protected:
    std::function<void()> computation(const QDate &today) const override;
};
