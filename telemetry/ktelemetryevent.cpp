#include "telemetry/ktelemetryevent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "config/klaunchparameters.h"
#include "platform/systeminfo.h"
#include "telemetry/ktelemetrysdk.h"

QString telemetryLibraryPath()
{
    if (KLaunchParameters::instance().isPlugin())
        return QString();
    const QString program =
        QFile::decodeName(QByteArray::fromStdString(platform::system::executablePath()));
    return QDir::toNativeSeparators(QFileInfo(program).absolutePath() + QLatin1Char('/') +
                                    KTelemetrySdk::libraryFileName());
}

KTelemetrySdk &telemetrySdk()
{
    static KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"), telemetryLibraryPath(), QString());
    return sdk;
}

void sendTelemetryEvent(const QString &name, const QHash<QString, QString> &fields, int i1, int i2,
                        int i3, int i4)
{
    const KTelemetrySdk &sdk = telemetrySdk();
    if (!sdk.isLoaded())
        return;
    QMap<QString, QString> ordered;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        ordered.insert(it.key(), it.value());
    sdk.send(name, ordered, i1, i2, i3, i4);
}
