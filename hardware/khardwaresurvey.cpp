/*
 * Collects the disk and address texts the hardware identifiers are built from. Disk text comes
 * from the first drive that answers ATA IDENTIFY. Failing that, it comes from disk descriptions
 * queried on a detached thread with a 3-second wait. A non-empty result is cached process-wide
 * under the sources' folders, so later surveys of the same sources answer at once. Adapter and
 * transport texts are read fresh on each call.
 */
#include "hardware/khardwaresurvey.h"

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "hardware/khardwaretexts.h"

namespace {

const int kDriveCount = 4;
const std::chrono::milliseconds kDescriptionWait(3000);

// Texts of earlier description queries, by the folders they were read from. Never destroyed: a
// query that outlived its wait may still store its text while the process exits.
struct DescribedTexts
{
    std::mutex lock;
    std::map<std::string, QByteArray> bySources;
};

// The newline keeps the two folder names apart in the key, so "a" with "bc" and "ab" with "c" do
// not collide, as long as neither name holds a newline.
std::string keyOf(const platform::hardware::Sources &sources)
{
    return sources.sysfs + '\n' + sources.udevData;
}

DescribedTexts &describedTexts()
{
    static DescribedTexts *texts = new DescribedTexts;
    return *texts;
}

} // namespace

KHardwareSurvey::KHardwareSurvey(platform::hardware::Sources sources)
    : m_sources(std::move(sources))
{}

QByteArray KHardwareSurvey::diskText() const
{
    for (int drive = 0; drive < kDriveCount; ++drive) {
        if (const auto data = platform::hardware::ataIdentify(drive, m_sources))
            return hardware::diskTextFromIdentify(*data);
    }
    return describedDiskText();
}

QByteArray KHardwareSurvey::describedDiskText() const
{
    DescribedTexts &texts = describedTexts();
    {
        const std::lock_guard<std::mutex> guard(texts.lock);
        const auto found = texts.bySources.find(keyOf(m_sources));
        if (found != texts.bySources.end())
            return found->second;
    }
    // The query gets its own copy of the sources because, once detached, it may outlive this
    // survey.
    const platform::hardware::Sources sources = m_sources;
    std::packaged_task<QByteArray()> query([sources] {
        const QByteArray text =
            hardware::diskTextFromDescriptions(platform::hardware::diskDescriptions(sources));
        // Only non-empty texts are cached, so a machine without a serial-numbered disk is queried
        // again on every call.
        if (!text.isEmpty()) {
            DescribedTexts &texts = describedTexts();
            const std::lock_guard<std::mutex> guard(texts.lock);
            texts.bySources[keyOf(sources)] = text;
        }
        return text;
    });
    std::future<QByteArray> answer = query.get_future();
    try {
        // If no thread can be started the answer is empty; the query is never run on the calling
        // thread.
        std::thread(std::move(query)).detach();
    } catch (const std::system_error &) {
        return QByteArray();
    }
    // On time-out the thread keeps running. A non-empty text it finds later still lands in the
    // cache for the next call.
    if (answer.wait_for(kDescriptionWait) != std::future_status::ready)
        return QByteArray();
    return answer.get();
}

QString KHardwareSurvey::adapterText() const
{
    return hardware::adapterText(platform::hardware::networkAdapters(m_sources));
}

QString KHardwareSurvey::transportText() const
{
    return hardware::transportText(platform::hardware::transportAddresses(m_sources),
                                   platform::hardware::sequentialUuidNode(m_sources));
}
