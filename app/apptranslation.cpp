/*
 * Puts the program's translation into the application's translator registry, takes it out again,
 * and fixes the locale codec. install and uninstall pass the same catalogue name and the same
 * token address, so the registry can pair a removal with its installation. uninstall is meant to
 * follow install on the same application.
 */
#include "app/apptranslation.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextCodec>

#include "runtime/kapptranslators.h"
#include "runtime/kcoreapplication.h"

namespace {

const char kTranslationName[] = "knimbrel";
const char kModuleName[] = "nimbrel-detect";

// The registry tells installers apart by a function address; this one is the program's.
void translationToken() {}

} // namespace

namespace apptranslation {

void pinLocaleCodec()
{
    // With no locale codec there is nothing to pin, and nothing is set.
    if (QTextCodec *current = QTextCodec::codecForLocale())
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(current->name()));
}

bool install(QCoreApplication *application)
{
    tessrt::KAppTranslators *registry = KCoreApplication::translator(application);
    return registry &&
           registry->installPluginTranslation(QLatin1String(kTranslationName),
                                              {QLatin1String(kModuleName)}, &translationToken);
}

void uninstall(QCoreApplication *application)
{
    if (tessrt::KAppTranslators *registry = KCoreApplication::translator(application))
        registry->uninstallPluginTranslation(QLatin1String(kTranslationName), &translationToken);
}

} // namespace apptranslation
