#pragma once

#include <QString>

#include "diagnosis/system/kcodesigning.h"
#include "engine/kdiagnosistoolbase.h"
#include "suite/kcrcmapreader.h"

// Checks that the installed suite can sign in: its settings record and version, the folders
// the account library and the cloud files cache write to, its files and their integrity, and
// whether the account library's local account files still read as it wrote them. Its repair
// only chooses the advice.
class KOrvoEnvironmentDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QString cloudFilesFolder;         // the cloud files folder of the suite facts
        QString accountLibraryDataFolder; // the account library's data folder
        codesigning::TrustStore trust;    // whose vendor signatures excuse a changed file
        Options();
    };

    explicit KOrvoEnvironmentDiagnosis(QObject *parent = nullptr);
    explicit KOrvoEnvironmentDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KOrvoEnvironmentDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // The folder exists, is readable, and a new file can be made and removed in it. The probe
    // is a new file of a unique name, so no file of the user's is ever touched.
    static bool isFolderWritable(const QString &folder);

    // The value of `group`/`key` of an INI file; false when the file has no such entry.
    static bool readIniValue(const QString &path, const QString &group, const QString &key,
                             QString &out);

    // "accountSyncInfo.ini" and "accountTable.ini" exist in the account library's folder.
    bool accountFilesPresent() const;
    // The account files cannot be confirmed as the account library wrote them: one is missing,
    // does not open for reading and writing, or lacks its identifying entry.
    bool accountFilesUnconfirmed() const;

    // Every examined file that the install root's checksum list names has its listed CRC-32 or
    // a vendor signature that holds. An examined path contains ".exe", ".dll",
    // "office6\addons\lumo" or "office6\addons\cef". False when the list cannot be loaded.
    bool installIntegrityOk(const QString &installRoot) const;

private:
    QString accountFile(const char *name) const;
    bool requiredFilesPresent(const QString &installRoot) const;

    Options m_options;
};
