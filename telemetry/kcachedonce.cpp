/*
 * Runs compute once under std::call_once and hands every caller a copy of the stored text; if
 * compute throws, the flag stays unset and a later call tries again.
 */
#include "telemetry/kcachedonce.h"

QString KCachedOnce::get(const std::function<QString()> &compute)
{
    std::call_once(m_once, [this, &compute] { m_value = compute(); });
    return m_value;
}
