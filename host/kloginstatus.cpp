#include "host/kloginstatus.h"

#include "platform/namedmutex.h"

namespace loginstatus {

bool isLoginDone()
{
    // The account component creates this mutex once a login completes and keeps it open.
    return platform::NamedMutex::exists("__#_LUMO LOGIN STATUS KEY_#__");
}

} // namespace loginstatus
