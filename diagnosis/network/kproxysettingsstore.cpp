/*
 * Reads and writes the stored proxy configuration. The system proxy comes from the current user's
 * Internet Settings registry values. The login proxy comes from a numeric switch plus a
 * cloud-settings group named by that number. writeLoginProxy updates the switch, the cloud group
 * and the suite's copy in the common settings, and then hands all three stores to
 * repairundo::commitRepair for the repair type. The type number doubles as the group name, so
 * switch 2 selects group "proxy/2".
 */
#include "diagnosis/network/kproxysettingsstore.h"

#include <QString>
#include <QStringList>

#include "engine/krepairundo.h"
#include "host/kregistrypath.h"
#include "runtime/kcommonsettings.h"
#include "runtime/korvocloudsettings.h"
#include "runtime/kregistrysettings.h"

namespace proxystore {

namespace {

// Each of these is a full registry path ending in the value name. writeLoginProxy splits the
// switch path with splitRegistryValueName before opening it.
const QString kProxyEnable = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\"
    "ProxyEnable");
const QString kProxyServer = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\"
    "ProxyServer");
const QString kLoginProxySwitch =
    tessrt::KOrvoCloudSettings::registryKey() + QStringLiteral("\\proxy\\type");
// The system's own buffer for the server string, in characters.
constexpr int kProxyServerCapacity = 261;
// The suite's copy names a port even for the direct way.
constexpr int kDirectCopyPort = 8080;

// A port as the system reads one (leading digits, as _wtoi); 0 when it is no port.
quint16 portNumber(const QString &text)
{
    // Up to six leading digits are read. "8080x" gives 8080, "70000" gives 0 as out of range,
    // "1234567" stops at "123456" and gives 0, and "abc" reads no digits and gives 0.
    const QString trimmed = text.trimmed();
    int digits = 0;
    while (digits < trimmed.size() && digits < 6 && trimmed.at(digits).isDigit())
        ++digits;
    const int port = trimmed.left(digits).toInt();
    return port > 0 && port <= 65535 ? quint16(port) : 0;
}

qint32 storedType(const ProxyRecord &record)
{
    // Only types 1 and 2 are stored as they are. Every other type, SOCKS5 included, is written as
    // 0, which readLoginProxy reads back as switched off.
    return record.type == ProxyRecord::System || record.type == ProxyRecord::Login
               ? record.type
               : ProxyRecord::Direct;
}

} // namespace

ProxyRecord readSystemProxy()
{
    ProxyRecord record;
    record.type = ProxyRecord::System;
    quint32 enabled = 0;
    readRegistryDword(kProxyEnable, enabled);
    // A value that is missing or unreadable stays 0, so the record stays disabled.
    if (enabled != 1)
        return record;
    record.enabled = true;
    QString server;
    // An unreadable server string leaves the record enabled but without a host, so
    // probeThroughProxy counts it as unreachable.
    if (readRegistryString(kProxyServer, server, kProxyServerCapacity) != kRegistryOk)
        return record;
    const QStringList parts = server.split(QLatin1Char(':'));
    // A string with more than one colon, such as a per-protocol list, leaves host and port empty.
    if (parts.size() == 2) {
        record.host = parts.at(0).toUtf8();
        record.port = portNumber(parts.at(1));
    }
    return record;
}

ProxyRecord readLoginProxy()
{
    ProxyRecord record;
    record.type = ProxyRecord::Login;
    quint32 selected = 0;
    readRegistryDword(kLoginProxySwitch, selected);
    // A switch value of 0 means off, and the details are then not read.
    if (selected == 0)
        return record;
    record.enabled = true;
    tessrt::KOrvoCloudSettings cloud;
    // An unreadable cloud store leaves the record enabled with no host.
    if (cloud.status() != QSettings::NoError)
        return record;
    cloud.beginGroup(QStringLiteral("proxy/") + QString::number(selected));
    record.host = cloud.value(QStringLiteral("hostname")).toString().toUtf8();
    record.password = cloud.value(QStringLiteral("password")).toString().toUtf8();
    record.port = portNumber(cloud.value(QStringLiteral("port")).toString());
    record.user = cloud.value(QStringLiteral("user")).toString().toUtf8();
    return record;
}

bool readAutoConfigUrl()
{
    tessrt::KRegistrySettings settings(QSettings::UserScope, QStringLiteral("Microsoft"),
                                       QStringLiteral("Windows"));
    settings.beginGroup(QStringLiteral("CurrentVersion/Internet Settings"));
    // A script address counts as set only when it is a non-empty string.
    return !settings.value(QStringLiteral("AutoConfigURL")).toString().isEmpty();
}

bool writeLoginProxy(const ProxyRecord &record, KRepairType repair)
{
    QString switchKey = kLoginProxySwitch;
    const QString switchName = splitRegistryValueName(switchKey);
    tessrt::KRegistrySettings switchSettings(switchKey);
    tessrt::KOrvoCloudSettings cloud;
    tessrt::KCommonSettings common;
    // Nothing is set before every store is known to be readable, so a failure leaves all.
    if (switchSettings.status() != QSettings::NoError || cloud.status() != QSettings::NoError ||
        common.status() != QSettings::NoError)
        return false;

    // For the direct way the type is 0, so the record's empty fields go to group "proxy/0".
    const qint32 type = storedType(record);
    const QString host = QString::fromUtf8(record.host);
    const QString user = QString::fromUtf8(record.user);
    const QString password = QString::fromUtf8(record.password);
    switchSettings.setValue(switchName, type);

    cloud.beginGroup(QStringLiteral("proxy/") + QString::number(type));
    cloud.setValue(QStringLiteral("hostname"), host);
    cloud.setValue(QStringLiteral("password"), password);
    cloud.setValue(QStringLiteral("port"), int(record.port));
    cloud.setValue(QStringLiteral("user"), user);

    common.beginGroup(QStringLiteral("proxyinfo"));
    // The direct record's host is empty, so its copy reads ":8080".
    const int copyPort = type == ProxyRecord::Direct ? kDirectCopyPort : int(record.port);
    common.setValue(QStringLiteral("proxyaddr"),
                    QString(host + QLatin1Char(':') + QString::number(copyPort)));
    common.setValue(QStringLiteral("proxypsw"), password);
    common.setValue(QStringLiteral("proxytype"), type);
    common.setValue(QStringLiteral("proxyusr"), user);

    // The function's result is whatever commitRepair returns, after every value has been set on
    // the three stores.
    return repairundo::commitRepair(repair, {&switchSettings, &cloud, &common});
}

} // namespace proxystore
