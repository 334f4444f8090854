#pragma once

#include <QString>

// The fixed file version of a Windows image's version resource as "a.b.c.d" (major, minor,
// build, revision); empty when the file cannot be read or has no version resource.
QString fileVersionText(const QString &path);
