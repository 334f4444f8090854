#pragma once

#include <QString>

// Texts in English whatever the user's locale, for readers such as a help desk: the program's
// English catalogue is asked directly, beside whichever catalogue is installed. A text the
// catalogue does not translate stays as its source.
namespace englishtexts {

QString text(const char *context, const QString &source);

// The name of a status panel of the main window (1 to 4), in English; empty for any other.
QString panelName(int panel);
// The same name as the installed catalogue gives it.
QString localPanelName(int panel);

} // namespace englishtexts
