#pragma once

#include <QString>

// The hardware identifiers' values in the suite's common per-user settings
// (HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\Common), read and written straight in the
// registry store so that every process of the suite sees a change at once.
namespace hdidstore {

enum class Generation
{
    First,  // "InfoHD", stamped by "InfoHDt"
    Second, // "InfoHD3_C", stamped by "InfoHD3t"
};

// The identifier; empty when missing.
QString identifier(Generation generation);
// The UTC day of the month of its last refresh; 0 when missing.
quint32 stamp(Generation generation);
bool setStamp(Generation generation, quint32 day);

bool setFirstIdentifier(const QString &identifier);

// "InfoHD3Verify_C": the hardware the second identifier was computed from.
QString verification();
// "InfoHD2": the identifier of the generation before the second one.
QString olderIdentifier();
// "khdinfo\InfoCurHardInfo": the hardware of the last recalculation.
QString currentHardware();

// One recalculation of the second identifier.
struct Recalculation
{
    QString identifier;
    QString verification;
    QString hardware;
    QString reason;
};

// Stores the second identifier with its verification record and the "khdinfo" records (the
// hardware stored so far becomes "InfoLastHardInfo"), all or nothing.
bool storeRecalculation(const Recalculation &recalculation);

} // namespace hdidstore
