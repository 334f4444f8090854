#pragma once

#include <QString>

// How the window writes one entry of a list: "3. text" for numbered rows, "• text" for the
// detail lines under them.
QString numberedText(int index, const QString &text);
QString bulletText(const QString &text);
