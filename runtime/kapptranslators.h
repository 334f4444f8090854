#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTranslator;

namespace tessrt {

// Identifies who installed a translation; only the same token removes it again. Callers pass
// the address of a function of their own.
using KTranslationToken = void (*)();

// The application's registry of plug-in translations (see KCoreApplication::translator).
//
// A plug-in's catalogue is the Qt Linguist file "<name>_<locale>.qm" for the current locale
// (QLocale(), with Qt's fallbacks such as zh_CN -> zh), looked up first in the embedded
// resource folder ":/translations/" and then in the "translations" folder beside the
// executable. A locale without a catalogue gets the English one ("<name>_en.qm"). One
// catalogue serves all of a plug-in's modules, so the module names are not needed to find it.
// Catalogues are children of the registry and leave with it. Use on the GUI thread.
class KAppTranslators : public QObject
{
    Q_OBJECT
public:
    explicit KAppTranslators(QObject *parent = nullptr);

    // Installs the catalogue of `name` into the application, replacing one installed earlier
    // under the same name. False when neither a catalogue for the locale nor an English one is
    // found.
    bool installPluginTranslation(const QString &name, const QStringList &moduleNames,
                                  KTranslationToken token);
    // Removes the catalogue of `name` when it was installed with this `token`; another token
    // changes nothing and answers false.
    bool uninstallPluginTranslation(const QString &name, KTranslationToken token);

private:
    struct Installed
    {
        KTranslationToken token = nullptr;
        QTranslator *translator = nullptr;
    };
    void remove(const QString &name);

    QHash<QString, Installed> m_installed;
};

} // namespace tessrt
