#pragma once

#include <QString>

// Who is sending: the identity values handed to the telemetry library. Each is computed at most
// once per process, whichever thread asks first.
namespace telemetryidentity {

// "Version" of the suite's common settings (current user, then machine); else the installed
// suite's file version; "0.0.0.X" when neither is known.
QString productVersion();
// "DistSrc" of the suite's common settings (current user, then machine), unchanged.
QString distributionChannel();
// "infoGUID" of the current user's common settings; when absent, a new GUID in upper-case
// brace form, kept for this process only.
QString installationGuid();
// MD5, as 32 lower-case hexadecimal digits, of the installation GUID followed by the hardware
// identifier, with braces and dashes removed and upper-cased.
QString machineUuid();
// The machine's two hardware identifiers, at most 39 characters each; empty when none.
QString hardwareId();
QString hardwareId3();

// The uncached computation of the machine UUID text, for callers with their own inputs.
QString machineUuidOf(const QString &installationGuid, const QString &hardwareId);

// `text` when it fits the library's text buffers of 260 UTF-16 units with the terminating zero;
// a longer stored value reads as none.
QString fittingText(const QString &text);

} // namespace telemetryidentity
