#pragma once

class QCoreApplication;

// The program's own translation and text codec, shared by the window and the report mode.
namespace apptranslation {

// Sets the current locale codec explicitly, so later changes of the environment do not move it.
void pinLocaleCodec();

// Installs the translation "knimbrel" of the module "nimbrel-detect" into `application`.
// False when there is no application, no translator registry or no catalogue for the locale;
// the English source texts are shown then.
bool install(QCoreApplication *application);
// Removes what `install` put in; nothing happens without an application or registry.
void uninstall(QCoreApplication *application);

} // namespace apptranslation
