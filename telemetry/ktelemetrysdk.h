#pragma once

#include <QMap>
#include <QString>

#include "platform/dynamiclibrary.h"
#include "telemetry/dcexports.h"

// The binding to the suite's telemetry library, loaded at run time. A missing library, a
// missing export or a failed settings read never stops the program: the call is skipped and
// the event dropped, silently.
class KTelemetrySdk
{
public:
    // Loads the library at `libraryPath` (empty: the suite's own copy in its installation
    // folder), resolves its exports and initialises it. An empty `appKey` picks the edition's
    // key.
    KTelemetrySdk(const QString &moduleName, const QString &libraryPath, const QString &appKey);
    // Shuts the library down and releases it.
    ~KTelemetrySdk();
    KTelemetrySdk(const KTelemetrySdk &) = delete;
    KTelemetrySdk &operator=(const KTelemetrySdk &) = delete;

    // The library was loaded, even if some exports are missing.
    bool isLoaded() const;
    QString libraryPath() const;

    // Sends one event with its fields in map order. Nothing when telemetry is switched off or
    // the library lacks what the event needs.
    void send(const QString &name, const QMap<QString, QString> &fields, int i1, int i2, int i3,
              int i4) const;

    // The global switch: the common settings' "disableGlobalInfoCollect" (current user, else
    // machine) is "1", or the product configuration's "Support/DisableGlobalInfoCollect" is
    // "true"; letter case ignored.
    static bool isTelemetryDisabled();
    // The library's file name on this system.
    static QString libraryFileName();
    // The library in the suite's installation folder; empty when the suite is not found.
    static QString suiteLibraryPath();
    // The debug flag handed to the library: the plug-in settings' "debugmode" as a decimal
    // number, non-zero. Read once per process.
    static bool debugFlag();
    // The key that identifies this program to the service when none is given.
    static QString applicationKey(const QString &given);
    // Where the library keeps its data: the maker's application-data folder + "/orvo/dcsdk".
    static QString dataDirectory();

private:
    void resolveExports();
    void initialise(const QString &appKey) const;
    int createCommonHandle() const;

    platform::DynamicLibrary m_library;
    DcInitFn m_init = nullptr;
    DcUninitFn m_uninit = nullptr;
    DcSendAppStartInfocFn m_sendAppStartInfoc = nullptr;
    DcSendAppEndInfocFn m_sendAppEndInfoc = nullptr;
    DcUpdateAccountIdFn m_updateAccountId = nullptr;
    DcCreateDataHandleFn m_createDataHandle = nullptr;
    DcCloseDataHandleFn m_closeDataHandle = nullptr;
    DcAddKeyValueFn m_addKeyValue = nullptr;
    DcSendCommonEventInfocFn m_sendCommonEventInfoc = nullptr;
    DcSendCountEventInfocFn m_sendCountEventInfoc = nullptr;
    DcCheckAbTestTagExistFn m_checkAbTestTagExist = nullptr;
    DcSetInfocCallbackFn m_setInfocCallback = nullptr;
    bool m_loaded = false;
    QString m_moduleName;
    QString m_libraryPath;
};
