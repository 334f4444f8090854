#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/hardwarefacts.h"

// A small sysfs tree (with udev data, an empty device folder and a machine id) laid out in a
// temporary folder, the way the kernel links devices to their buses.
class FakeSysfs
{
public:
    FakeSysfs() { QDir(m_dir.path()).mkpath(QStringLiteral("dev")); }

    bool isValid() const { return m_dir.isValid(); }

    platform::hardware::Sources sources() const
    {
        platform::hardware::Sources sources;
        sources.sysfs = path(QStringLiteral("sys")).toStdString();
        sources.dev = path(QStringLiteral("dev")).toStdString();
        sources.udevData = path(QStringLiteral("udev")).toStdString();
        sources.machineId = path(QStringLiteral("machine-id")).toStdString();
        return sources;
    }

    // An interface with `address`. `bus`: "pci", "xen", "usb" ... for a device on that bus,
    // "virtio" for a virtio device whose transport sits on PCI, empty for a virtual interface.
    void addAdapter(const QString &name, const QByteArray &address, const QString &bus,
                    int type = 1, bool wireless = false)
    {
        const QString entry = QStringLiteral("sys/class/net/") + name;
        write(entry + QStringLiteral("/address"), address + '\n');
        write(entry + QStringLiteral("/type"), QByteArray::number(type) + '\n');
        if (wireless)
            mkpath(entry + QStringLiteral("/wireless"));
        if (!bus.isEmpty())
            link(entry + QStringLiteral("/device"), device(name, bus));
    }

    // An interface whose address file is a pipe: reading it blocks until the test writes it.
    QString addAdapterWithPipedAddress(const QString &name, const QString &bus)
    {
        const QString entry = QStringLiteral("sys/class/net/") + name;
        mkpath(entry);
        write(entry + QStringLiteral("/type"), "1\n");
        link(entry + QStringLiteral("/device"), device(name, bus));
        const QString pipe = path(entry + QStringLiteral("/address"));
        ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
        return pipe;
    }

    // A block device; `hardware` gives it a device link. Files are written when not empty:
    // `deviceFiles` below device/, `blockFiles` beside it.
    void addDisk(const QString &name, bool hardware,
                 const QList<QPair<QString, QByteArray>> &deviceFiles,
                 const QList<QPair<QString, QByteArray>> &blockFiles = {})
    {
        const QString entry = QStringLiteral("sys/block/") + name;
        mkpath(entry);
        if (hardware) {
            const QString target = QStringLiteral("sys/devices/disks/") + name;
            mkpath(target);
            link(entry + QStringLiteral("/device"), target);
        }
        for (const auto &file : deviceFiles)
            write(entry + QStringLiteral("/device/") + file.first, file.second + '\n');
        for (const auto &file : blockFiles)
            write(entry + QLatin1Char('/') + file.first, file.second + '\n');
    }

    void addUdevData(const QString &number, const QByteArray &lines)
    {
        write(QStringLiteral("udev/b") + number, lines);
    }

    void writeMachineId(const QByteArray &id) { write(QStringLiteral("machine-id"), id + '\n'); }

    // A regular file where a disk's device node would be.
    void addDeviceFile(const QString &name)
    {
        write(QStringLiteral("dev/") + name, QByteArray(512, 0));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    // The device of interface `name` on `bus`, with its subsystem link; returns its path.
    QString device(const QString &name, const QString &bus)
    {
        QString parent = QStringLiteral("sys/devices/") + bus + QLatin1Char('-') + name;
        if (bus == QLatin1String("virtio")) {
            mkpath(parent);
            link(parent + QStringLiteral("/subsystem"), QStringLiteral("sys/bus/pci"));
            parent += QStringLiteral("/virtio0");
        }
        mkpath(parent);
        link(parent + QStringLiteral("/subsystem"), QStringLiteral("sys/bus/") + bus);
        return parent;
    }

    void mkpath(const QString &relative) { QDir(m_dir.path()).mkpath(relative); }

    void write(const QString &relative, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    void link(const QString &relative, const QString &targetRelative)
    {
        QFile::link(path(targetRelative), path(relative));
    }

    QTemporaryDir m_dir;
};
