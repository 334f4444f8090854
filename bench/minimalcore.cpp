// The peer of the report's start: the least a Qt program without a display does before its
// first piece of work, which it announces the way the diagnosis engine announces its first
// diagnosis.
#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMinimal, "nimbrel.bench.minimal")

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qCInfo(lcMinimal) << "first step";
    return 0;
}
