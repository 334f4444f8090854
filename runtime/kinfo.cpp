#include "runtime/kinfo.h"

#include "runtime/ksuitesettings.h"

namespace tessrt {
namespace info {

QString version()
{
    return suitesettings::version();
}

} // namespace info
} // namespace tessrt
