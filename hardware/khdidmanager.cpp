/*
 * Keeps the first identifier. Its task surveys disk text and physical adapter addresses and stores
 * their MD5 digest without any verification record. The base class decides when the task runs and
 * how long a reader waits.
 */
#include "hardware/khdidmanager.h"

#include "hardware/khardwaresurvey.h"
#include "hardware/khardwaretexts.h"

namespace {

const char kMutexName[] = "_KHDIDMGR_3E67DFEF-DF4E-4CC6-9413-5F71C7C96C04";

} // namespace

KHdidManager::KHdidManager(Options options)
    : KHdidManagerBase(std::move(options), hdidstore::Generation::First, kMutexName, false)
{}

KHdidManager &KHdidManager::instance()
{
    static KHdidManager manager;
    return manager;
}

std::function<void()> KHdidManager::computation(const QDate &) const
{
    const KHardwareSurvey survey(options().sources);
    return [survey] {
        const QString adapters = survey.adapterText();
        const QString identifier = hardware::identifierOf(survey.diskText(), adapters);
        if (!identifier.isEmpty())
            hdidstore::setFirstIdentifier(identifier);
    };
}
