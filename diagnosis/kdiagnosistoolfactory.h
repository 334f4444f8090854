#pragma once

#include <memory>
#include <vector>

class KDiagnosisToolBase;

namespace diagnosistools {

// The diagnoses a run goes through, in detect order, each built with its production endpoints
// and time-outs. The protocol policy diagnosis joins only for an elevated process whose cloud
// settings switch it on. The server builds the list once, with its first run.
std::vector<std::shared_ptr<KDiagnosisToolBase>> createProductionTools();

} // namespace diagnosistools
