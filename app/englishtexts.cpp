/*
 * Looks texts up in the program's English catalogue and falls back to the source text when that
 * gives nothing. The catalogue is loaded once from the resources and kept apart from the
 * application's installed translators. Panel numbers 1 to 4 map to the form's source titles. Those
 * titles are then translated either by this English catalogue or by the installed one.
 */
#include "app/englishtexts.h"

#include <QCoreApplication>
#include <QTranslator>

namespace englishtexts {
namespace {

// The window's panel titles as its form holds them, in the form's context.
const char kPanelContext[] = "MainWindow2";
const char *const kPanelSources[] = {"本地网络连接", "ORVO网络", "系统环境", "ORVO环境"};

const QTranslator &catalogue()
{
    // Made on first use and never deleted, so the returned reference stays valid for the rest of
    // the process.
    static const QTranslator *const english = [] {
        auto *translator = new QTranslator;
        // Without the catalogue every text stays its source.
        (void)translator->load(QStringLiteral(":/translations/knimbrel_en.qm"));
        return translator;
    }();
    return *english;
}

const char *panelSource(int panel)
{
    const int count = static_cast<int>(sizeof(kPanelSources) / sizeof(kPanelSources[0]));
    // Panel 1 gives the first title; 0, 5 or any negative number gives null.
    return panel >= 1 && panel <= count ? kPanelSources[panel - 1] : nullptr;
}

} // namespace

QString text(const char *context, const QString &source)
{
    const QString translated = catalogue().translate(context, source.toUtf8().constData());
    return translated.isEmpty() ? source : translated;
}

QString panelName(int panel)
{
    const char *source = panelSource(panel);
    return source ? text(kPanelContext, QString::fromUtf8(source)) : QString();
}

QString localPanelName(int panel)
{
    const char *source = panelSource(panel);
    return source ? QCoreApplication::translate(kPanelContext, source) : QString();
}

} // namespace englishtexts
