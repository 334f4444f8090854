#pragma once

#include <cstddef>

#include <QString>
#include <QStringList>

// One of the endpoint table's fixed address lists as Qt texts, in table order.
template <std::size_t N>
QStringList endpointList(const char *const (&addresses)[N])
{
    QStringList list;
    for (const char *address : addresses)
        list << QString::fromLatin1(address);
    return list;
}
