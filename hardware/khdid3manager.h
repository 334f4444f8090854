#pragma once

#include "hardware/khdidmanagerbase.h"

// The second hardware identifier ("InfoHD3_C"). Once stored it stays as long as the hardware
// still looks like the hardware it was computed from ("InfoHD3Verify_C"); otherwise it is
// recomputed from the disk text and the transports' addresses, and the reason is recorded under
// "khdinfo". A missing one takes over the older generation's "InfoHD2" once. A reader waits for
// a mutex held elsewhere without limit.
class KHdid3Manager : public KHdidManagerBase
{
public:
    explicit KHdid3Manager(Options options = Options());

    // The process-wide object, built on first use.
    static KHdid3Manager &instance();

protected:
    std::function<void()> computation(const QDate &today) const override;
};
