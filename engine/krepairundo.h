#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "engine/kdiagnosistypes.h"

namespace tessrt {
class KRegistrySettings;
}

// Repairs that overwrite stored settings keep an account of what they replace, so that
// "nimbrel-detect /undo" can take it back. The accounts (undo records) stack up in this
// program's own settings group, newest last, at most kMaxRecords of them; an undo takes back
// the newest. Only the current user's store takes part: no repair changes anything else.
namespace repairundo {

constexpr int kMaxRecords = 16;

// Writes what the settings scopes hold unwritten (their setValue and remove calls since they
// were opened, scope after scope) together with an undo record of every value and key this
// alters, as one transaction: all of it or nothing. The scopes then hold nothing unwritten,
// whatever the outcome, so they cannot write a part of it later. True when written, or when
// nothing changes (then no record is kept). False, with nothing written, when a scope is not
// in the current user's store or the store cannot be written.
bool commitRepair(KRepairType repair, const QList<tessrt::KRegistrySettings *> &scopes);

struct UndoResult
{
    enum Status
    {
        Undone,
        NothingToUndo,
        Failed, // the store could not be read or written: nothing changed
    };
    Status status = Failed;
    QString repair;       // name of the repair taken back
    QDateTime time;       // when it ran, UTC
    QStringList restored; // full paths of values put back as they were before the repair
    QStringList removed;  // values the repair had added, removed again
    QStringList left;     // values changed since the repair, left as they are now
    int remaining = 0;    // records still to take back
};

// Takes back the newest record in one transaction: each value that still holds what the
// repair wrote gets its earlier value back (or goes, when the repair added it); values changed
// since are left and reported. Keys the repair deleted come back, keys it created go when
// nothing else is in them, and the record is removed.
UndoResult undoLastRepair();

// What an undo did, for people: one line a fact. Paths only, never values, since some of
// them are passwords.
QString describe(const UndoResult &result);

} // namespace repairundo
