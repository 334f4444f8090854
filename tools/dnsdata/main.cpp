/*
 * Builds a DNS add-on data file from the command line: the output path, then HOST=ADDRESS;ADDRESS
 * arguments. Every address must parse as an IP address, and the addresses are gathered per host
 * before dnsaddondata::write stores them. A usage or address error exits with 2, a write failure
 * with 1.
 */
#include <cstdio>

#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QStringList>

#include "diagnosis/network/kdnsaddondata.h"

namespace {

int usage()
{
    std::fputs("usage: nimbrel-dnsdata FILE HOST=ADDRESS[;ADDRESS...]...\n"
               "Writes a DNS add-on data file that holds the given genuine addresses of each "
               "host.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2)
        return usage();
    QMap<QString, QStringList> addresses;
    for (const QString &argument : arguments.mid(1)) {
        const int equals = argument.indexOf(QLatin1Char('='));
        // -1 means no '=' and 0 an empty host name; both are rejected.
        if (equals <= 0)
            return usage();
        const QStringList list = argument.mid(equals + 1).split(QLatin1Char(';'));
        for (const QString &address : list) {
            if (QHostAddress(address).isNull()) {
                std::fprintf(stderr, "not an IP address: %s\n", qPrintable(address));
                return 2;
            }
        }
        // A host named twice gets both lists, in argument order.
        addresses[argument.left(equals)].append(list);
    }
    if (!dnsaddondata::write(arguments.first(), addresses)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(arguments.first()));
        return 1;
    }
    return 0;
}
