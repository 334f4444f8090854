/*
 * Takes back the newest settings repair, prints its description on standard output and turns the
 * outcome into one of the undo exit codes.
 */
#include "app/undomode.h"

#include <cstdio>

#include "config/klaunchparameters.h"
#include "engine/krepairundo.h"

namespace undomode {

bool isRequested(const KLaunchParameters &parameters)
{
    return parameters.hasKey(QStringLiteral("undo"));
}

int run()
{
    const repairundo::UndoResult result = repairundo::undoLastRepair();
    const QByteArray text = repairundo::describe(result).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
    switch (result.status) {
    case repairundo::UndoResult::Undone:
        // An undo that left changed values behind answers SomeLeft (1), not AllRestored.
        return result.left.isEmpty() ? AllRestored : SomeLeft;
    case repairundo::UndoResult::NothingToUndo:
        return NothingToUndo;
    case repairundo::UndoResult::Failed:
        break;
    }
    // Failed ends here.
    return Failed;
}

} // namespace undomode
