// The user's locale as the core takes it: read once at the GUI edge.
#pragma once

#include "common/LocaleInfo.h"

class QCoreApplication;

namespace vexor {

// Separators and day-month-year order of QLocale::system(); the names stay
// Portuguese, as every window's text is. The C/POSIX locale (no locale
// chosen, as under C.UTF-8) is taken as Brazilian Portuguese whole, so a
// window never mixes English-style numbers into Portuguese text.
LocaleInfo LocaleFromSystem();

// Qt's own dialogs (print, page set-up, file) speak Portuguese like the rest
// of the program: the default locale becomes Brazilian Portuguese whatever
// the desktop's, and the toolkit's translation is installed. False when the
// translation files are not installed: the dialogs' fixed texts then stay in
// English.
bool InstallToolkitTranslations(QCoreApplication& app);

}  // namespace vexor
