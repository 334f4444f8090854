/*
 * Reads and writes the hardware identifiers' values under the suite's common per-user key. Two
 * helpers map each generation to its value names. Single reads go straight to the registry store
 * and turn a missing value, or one of the wrong type, into an empty text or 0. A recalculation of
 * the second identifier is written as one batch so that its records move together.
 */
#include "hardware/khdidstore.h"

#include <string>
#include <vector>

#include "platform/registrystore.h"
#include "runtime/ksuitekeys.h"

namespace hdidstore {

namespace {

using platform::registry::Change;
using platform::registry::Root;

const char *const kCommonKey = suitekeys::kCommon;
const std::string kRecordsKey = std::string(suitekeys::kCommon) + "\\khdinfo";

const char *identifierName(Generation generation)
{
    return generation == Generation::First ? "InfoHD" : "InfoHD3_C";
}

const char *stampName(Generation generation)
{
    return generation == Generation::First ? "InfoHDt" : "InfoHD3t";
}

// A missing value and a value that is not text both give a null QString, so callers cannot tell
// them apart.
QString text(const std::string &key, const char *name)
{
    const auto value = platform::registry::readValue(Root::HKCU, key, name);
    if (!value || !std::holds_alternative<std::string>(*value))
        return QString();
    return QString::fromStdString(std::get<std::string>(*value));
}

Change setText(const std::string &key, const char *name, const QString &value)
{
    return Change{Change::Kind::SetValue, key, name, value.toStdString()};
}

} // namespace

QString identifier(Generation generation)
{
    return text(kCommonKey, identifierName(generation));
}

quint32 stamp(Generation generation)
{
    // A stamp stored as text, or as any type other than a DWORD, reads as 0 just like a missing
    // one.
    const auto value = platform::registry::readValue(Root::HKCU, kCommonKey, stampName(generation));
    if (!value || !std::holds_alternative<std::uint32_t>(*value))
        return 0;
    return std::get<std::uint32_t>(*value);
}

bool setStamp(Generation generation, quint32 day)
{
    return platform::registry::writeValue(Root::HKCU, kCommonKey, stampName(generation),
                                          std::uint32_t(day));
}

bool setFirstIdentifier(const QString &identifier)
{
    return platform::registry::writeValue(Root::HKCU, kCommonKey, identifierName(Generation::First),
                                          identifier.toStdString());
}

QString verification()
{
    return text(kCommonKey, "InfoHD3Verify_C");
}

QString olderIdentifier()
{
    return text(kCommonKey, "InfoHD2");
}

QString currentHardware()
{
    return text(kRecordsKey, "InfoCurHardInfo");
}

bool storeRecalculation(const Recalculation &recalculation)
{
    // currentHardware() is read before the batch is applied, so InfoLastHardInfo receives the
    // previous recalculation's hardware while InfoCurHardInfo takes the new one.
    const std::vector<Change> changes = {
        setText(kCommonKey, identifierName(Generation::Second), recalculation.identifier),
        setText(kCommonKey, "InfoHD3Verify_C", recalculation.verification),
        setText(kRecordsKey, "InfoLastHardInfo", currentHardware()),
        setText(kRecordsKey, "InfoCurHardInfo", recalculation.hardware),
        setText(kRecordsKey, "InfoHDModifiedType", recalculation.reason),
    };
    return platform::registry::applyChanges(Root::HKCU, changes);
}

} // namespace hdidstore
