#pragma once

// The C interface of the suite's telemetry library, as this program calls it. Plain C++ so that
// the stand-in library in tools/ can be checked against the same signatures. Texts are
// zero-terminated UTF-16.

#ifdef _WIN32
#define DC_CALL __stdcall
using DcChar = wchar_t;
#else
#define DC_CALL
using DcChar = char16_t;
#endif

// Called by this program.
using DcInitFn = void(DC_CALL *)(const DcChar *dataDirectory, const DcChar *appKey,
                                 const DcChar *productVersion, const DcChar *channel,
                                 const DcChar *installGuid, const DcChar *machineUuid,
                                 const DcChar *accountUserId, int commonHandle,
                                 unsigned char debug);
using DcUninitFn = void(DC_CALL *)();
using DcCreateDataHandleFn = int(DC_CALL *)(); // 0 means no handle
using DcCloseDataHandleFn = void(DC_CALL *)(int handle);
using DcAddKeyValueFn = void(DC_CALL *)(int handle, const DcChar *key, const DcChar *value);
using DcSendCommonEventInfocFn = void(DC_CALL *)(const DcChar *eventName, int handle, int i1,
                                                 int i2, int i3, int i4);

// Resolved and kept, never called.
using DcSendAppStartInfocFn = void(DC_CALL *)();
using DcSendAppEndInfocFn = void(DC_CALL *)();
using DcUpdateAccountIdFn = void(DC_CALL *)(const DcChar *accountUserId);
using DcSendCountEventInfocFn = void(DC_CALL *)(const DcChar *eventName, int count);
using DcCheckAbTestTagExistFn = int(DC_CALL *)(const DcChar *tag);
using DcSetInfocCallbackFn = void(DC_CALL *)(void *callback);
