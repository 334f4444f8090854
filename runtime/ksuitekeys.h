#pragma once

// The suite's registry keys below their root, "\"-separated. The settings scopes are built on
// them; the few readers that address the registry store directly take them from here too.
namespace suitekeys {

// The common settings, per user and machine-wide.
constexpr char kCommon[] = "Software\\Quenlow\\Office\\6.0\\Common";
// The plug-in settings, per user.
constexpr char kPlugins[] = "Software\\Quenlow\\Office\\6.0\\plugins";
// The cloud service's settings, per user.
constexpr char kOrvoCloud[] = "Software\\Quenlow\\orvocloud";

} // namespace suitekeys
