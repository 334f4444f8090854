/*
 * Builds a DiagnosisRunResult from the passes' problem records and formats record and repair lists
 * as "|"-joined translated names. The constructor keeps the latest record per diagnosis type and
 * sorts it into solved or unsolved.
 */
#include "engine/diagnosisrunresult.h"

#include <QSet>
#include <QStringList>

#include "engine/kdiagnosistranslate.h"

namespace {

// Pairs a record with the pass it came from, so the split can tell whether a problem lasted until
// the final pass.
struct Collected
{
    ProblemRecord record;
    int passIndex = 0;
};

bool isLeftToTheUser(KRepairType repair)
{
    // No method means nothing was tried.
    return repair == NoMethod || isManualMethod(repair);
}

} // namespace

DiagnosisRunResult::DiagnosisRunResult(const QVector<DiagnosisPass> &passes)
    : passCount(passes.size())
{
    QVector<Collected> collected;
    QSet<int> seenTypes;
    // Passes are walked newest first, so the first record seen for a type is its latest. For
    // example, with passes [A, B] then [A], A is taken from the second pass and B from the first.
    for (int index = passes.size() - 1; index >= 0; --index) {
        for (const ProblemRecord &record : passes.at(index)) {
            if (record.problem == NoProblem)
                continue;
            if (!seenTypes.contains(record.type)) {
                seenTypes.insert(record.type);
                collected.append({record, index});
            }
            // Pass 0 is walked last, and records are taken in their order, so detail_first keeps
            // pass 0's record order, duplicate types included.
            if (index == 0)
                detail_first.append(record);
        }
    }
    const int lastPass = passes.size() - 1;
    for (const Collected &entry : collected) {
        detail.append(entry.record);
        // Unsolved means the problem is still present in the last pass and nothing automatic was
        // done. In the example, B is solved because it went away, and A is unsolved if its repair
        // is NoMethod or a manual method. With no passes, lastPass is -1 and nothing is collected.
        if (entry.passIndex == lastPass && isLeftToTheUser(entry.record.repair))
            unsolved.append(entry.record);
        else
            solved.append(entry.record);
        if (entry.record.repair != NoMethod)
            repairs.append(entry.record.repair);
    }
}

QString problemNameList(const QVector<ProblemRecord> &records)
{
    QStringList names;
    for (const ProblemRecord &record : records)
        names.append(KDiagnosisTranslate::instance().problemName(record.problem));
    return names.join(QLatin1Char('|'));
}

QString repairNameList(const QVector<KRepairType> &repairs)
{
    QStringList names;
    for (const KRepairType repair : repairs)
        names.append(KDiagnosisTranslate::instance().repairName(repair));
    return names.join(QLatin1Char('|'));
}
