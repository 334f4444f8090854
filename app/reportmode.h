#pragma once

#include <QString>

#include "config/krunpolicy.h"

class KLaunchParameters;

// "nimbrel-detect /report": one diagnosis pass without a window, its account printed to
// standard output as one JSON document, and the exit code of KReportRun. Detect only, unless
// "/repair" is given as well; switches follow the launch parameters' grammar, so "-REPORT"
// works as well.
namespace reportmode {

bool isRequested(const KLaunchParameters &parameters);

// Config.ini's run policy with only_detect forced on, unless the parameters ask for repairs;
// then Config.ini decides.
KRunPolicy runPolicy(const KLaunchParameters &parameters, const QString &configIniPath);

// Builds its own application object (no display needed), runs the pass with the production
// diagnoses, prints the account and answers the exit code; KReportRun::WriteFailed, with a
// message on standard error, when the account could not be written.
int run(int &argc, char **argv);

} // namespace reportmode
