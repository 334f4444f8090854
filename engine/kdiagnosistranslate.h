#pragma once

#include "engine/kdiagnosistypes.h"

#include <QMap>
#include <QObject>
#include <QString>

// Names, display texts, manual-method texts and help-desk links of the three enumerations.
// One process-wide instance, built on first use; its texts are translated at that moment, so
// the first use must come after the translation is installed.
class KDiagnosisTranslate : public QObject
{
    Q_OBJECT
public:
    static const KDiagnosisTranslate &instance();

    QString diagnosisName(KDiagnosisType type) const;
    QString problemName(KProblemType problem) const;
    QString problemText(KProblemType problem) const;
    KProblemType problemByName(const QString &name) const;
    QString repairName(KRepairType repair) const;
    QString repairText(KRepairType repair) const;
    QString methodText(KRepairType repair) const;
    QString methodLinkText(KRepairType repair) const;
    QString methodUrl(KRepairType repair) const;

    // The texts before translation, for a catalogue other than the installed one
    // (context "KDiagnosisTranslate").
    QString problemSourceText(KProblemType problem) const;
    QString repairSourceText(KRepairType repair) const;
    QString methodSourceText(KRepairType repair) const;
    QString methodLinkSourceText(KRepairType repair) const;

private:
    // Value -> name and value -> text, with what a value without an entry gets.
    struct Table
    {
        QMap<int, QString> names; // ordered: problemByName depends on ascending keys
        QMap<int, QString> texts;
        QMap<int, QString> sources; // the texts before translation
        QString defaultName;
        QString defaultText;
        QString defaultSource;

        // Translates `source` (an empty one stays empty). The first entry of a key stands.
        void insert(int key, const QString &name, const char *source);
        void insertAs(int key, const QString &name, const QString &text, const QString &source);
        QString name(int key) const;
        QString text(int key) const;
        QString source(int key) const;
    };

    KDiagnosisTranslate();
    void fillDiagnoses();
    void fillProblems();
    void fillRepairs();

    Table m_diagnoses;
    Table m_problems;
    Table m_repairTexts;
    Table m_methodTexts;
    Table m_linkTexts;
    Table m_linkUrls;
};
