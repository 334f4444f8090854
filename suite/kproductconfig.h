#pragma once

#include <QHash>
#include <QString>

// Answers questions about the installed suite that the telemetry binding asks: where it is
// installed, its file version, entries of its product configuration, whether it is an overseas
// edition, its distribution source and the maker's application-data folder.
class KProductConfig
{
public:
    // The process-wide reader for this program, built on first use.
    static const KProductConfig &instance();

    // A reader as if the running program were `programPath` (tests use other paths).
    explicit KProductConfig(const QString &programPath);

    // The first of these folders that exists: the program's own folder when it holds
    // "vex.dll"; the common settings' "InstallRoot" (current user, then machine); the suite
    // uninstall record's "LocationRoot" + "/office6"; for a program named "vexlaunch.exe", its
    // folder + "/" + its file version + "/office6". Empty when none does.
    QString installFolder() const;

    // "cfgs/setup.cfg" in the installation folder, group "Version", keys "MajorVersion",
    // "FirstVersion", "SecondVersion", "Version" as "a.b.c.d"; "0.0.0.0" when unreadable.
    QString fileVersion() const;

    // The product configuration entry at "Group/Key" ("cfgs/oem.ini" before "cfgs/product.dat",
    // read when the reader is built; group and key names without regard to case); empty when
    // missing. A file that carries "Support/ciphertextversion" is enciphered and read as having
    // no entries.
    QString entry(const QString &path) const;

    // "Support/OverseaVersion" as a bool.
    bool isOverseaVersion() const;

    // The common settings' "DistSrc" (current user, then machine); empty when missing.
    QString distSrc() const;

    // The maker's application-data folder: the packaged-install data path the suite records
    // (common settings "uwp" / "appDataPath") when running packaged, else the roaming
    // application-data folder (the shell-folder record "AppData" when
    // "Support/GetWinSpecialFoldersFromReg" is set); then "/Quenlow".
    QString appDataFolder() const;

private:
    void readEntries();
    QString findAppDataFolder() const;

    QString m_programPath;
    QString m_installFolder;
    QHash<QString, QString> m_entries; // folded "group/key" -> value
    QString m_distSrc;
    QString m_appDataFolder;
};
