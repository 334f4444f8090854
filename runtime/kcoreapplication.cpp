/*
 * Finds the application's translation registry among its direct children, or creates one as a
 * child, so every later call returns that same object.
 */
#include "runtime/kcoreapplication.h"

#include <QCoreApplication>

#include "runtime/kapptranslators.h"

tessrt::KAppTranslators *KCoreApplication::translator(QCoreApplication *application)
{
    if (!application)
        return nullptr;
    auto registry =
        application->findChild<tessrt::KAppTranslators *>(QString(), Qt::FindDirectChildrenOnly);
    return registry ? registry : new tessrt::KAppTranslators(application);
}
