#pragma once
// Qt's own dialogs (message boxes' buttons, the file and input dialogs) in the
// learner's language: the program speaks Chinese, so do they, whatever the desktop's
// locale. A Chinese locale chooses its own script (zh_TW, zh_HK); any other gets the
// simplified one. The translations come with Qt (Debian's qt6-translations-l10n).
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace vizu {

// The locale Qt's dialogs speak in for a desktop of this locale.
QLocale QtDialogLocale(const QLocale& desktop);
// Loads Qt's translations for that locale and installs them in the running
// application; null (Qt stays English) when they are not installed.
std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& desktop = QLocale::system());

}  // namespace vizu
