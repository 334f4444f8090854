/*
 * Forwards the time-out to the matching process-wide identifier manager and returns its answer
 * unchanged.
 */
#include "hardware/khardwareidentifiers.h"

#include "hardware/khdid3manager.h"
#include "hardware/khdidmanager.h"

namespace hardware {

QString firstIdentifier(int timeoutMs)
{
    return KHdidManager::instance().identifier(timeoutMs);
}

QString secondIdentifier(int timeoutMs)
{
    return KHdid3Manager::instance().identifier(timeoutMs);
}

} // namespace hardware
