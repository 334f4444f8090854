#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Points the user and machine registry hives (and the per-user data folder) at a fresh
// temporary folder for as long as it lives, so a test run by hand, outside CTest's throw-away
// environment, still never reaches the real stores. Child processes inherit the roots. The
// runtime folder, where named mutexes live, is the test's own as well: a mutex of the suite's
// name held by any other process of the user (another test run) is not this test's.
class TemporaryStores
{
public:
    TemporaryStores()
    {
        redirect("XDG_CONFIG_HOME", QStringLiteral("config"));
        redirect("NIMBREL_MACHINE_STORE", QStringLiteral("machine"));
        redirect("XDG_DATA_HOME", QStringLiteral("data"));
        // Used only when it is the user's own with mode 0700.
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        redirect("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &relative = QString()) const { return m_dir.filePath(relative); }

private:
    void redirect(const char *variable, const QString &folder)
    {
        qputenv(variable, QFile::encodeName(m_dir.filePath(folder)));
    }

    QTemporaryDir m_dir;
};

// Makes every later write to the registry hive at `hivePath` fail while it still reads as it
// is: the hive's lock file, which every writer opens first, becomes a folder.
inline bool blockHiveWrites(const QString &hivePath)
{
    const QString lock = hivePath + QStringLiteral(".lock");
    QFile::remove(lock);
    return QDir().mkdir(lock);
}
