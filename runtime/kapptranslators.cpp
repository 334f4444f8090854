/*
 * Keeps one Qt translator per plug-in name installed in the application. installPluginTranslation
 * loads a catalogue, replaces any earlier one of that name and records the caller's token.
 * uninstallPluginTranslation removes the translator only when given that same token. Translators
 * are children of the registry.
 */
#include "runtime/kapptranslators.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace tessrt {

namespace {

QStringList catalogueFolders()
{
    return {QStringLiteral(":/translations"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

// Tries the folders in order, so a catalogue in the embedded resources wins over one beside the
// executable. Within each folder, QTranslator::load with a locale also tries the locale's shorter
// fallback names.
bool load(QTranslator *translator, const QString &name, const QLocale &locale)
{
    const QStringList folders = catalogueFolders();
    for (const QString &folder : folders) {
        if (translator->load(locale, name, QStringLiteral("_"), folder, QStringLiteral(".qm")))
            return true;
    }
    return false;
}

} // namespace

KAppTranslators::KAppTranslators(QObject *parent)
    : QObject(parent)
{}

bool KAppTranslators::installPluginTranslation(const QString &name, const QStringList &moduleNames,
                                               KTranslationToken token)
{
    Q_UNUSED(moduleNames)
    auto translator = new QTranslator(this);
    // The source texts mix languages, so a locale without a catalogue of its own reads English
    // rather than the sources.
    if (!load(translator, name, QLocale()) && !load(translator, name, QLocale(QLocale::English))) {
        // Nothing is recorded on failure, so an earlier catalogue of the same name stays
        // installed.
        delete translator;
        return false;
    }
    // The earlier translator of this name goes before the new one is installed, so two catalogues
    // of one name never both take part.
    remove(name);
    QCoreApplication::installTranslator(translator);
    m_installed.insert(name, Installed{token, translator});
    return true;
}

bool KAppTranslators::uninstallPluginTranslation(const QString &name, KTranslationToken token)
{
    const auto found = m_installed.constFind(name);
    if (found == m_installed.constEnd() || found->token != token)
        return false;
    remove(name);
    return true;
}

// For a name not in the map, take returns a default Installed whose null translator makes the
// delete do nothing.
void KAppTranslators::remove(const QString &name)
{
    // A deleted translator takes itself out of the application.
    delete m_installed.take(name).translator;
}

} // namespace tessrt
