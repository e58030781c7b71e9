/*
 * Loads Qt's own translations for its dialogs, in Chinese whatever the desktop's language is.
 */
#include "foundation/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "rtl/Log.h"

namespace vizu {

QLocale QtDialogLocale(const QLocale& desktop) {
  // A Chinese desktop keeps its own script and region; a German one, for example, gets Simplified
  // Chinese.
  if (desktop.language() == QLocale::Chinese) return desktop;
  return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

// The caller must keep the result: the application does not own it, and destroying a translator
// removes it. Null means that loading or installing failed.
std::unique_ptr<QTranslator> InstallQtTranslation(const QLocale& desktop) {
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qtbase_<language>.qm holds the dialogs' words; the qt_ catalogue names it and the others.
  if (!translator->load(QtDialogLocale(desktop), QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
      !QCoreApplication::installTranslator(translator.get())) {
    rtl::Log("Qt's translations are not installed in " + folder.toStdString() + ": its dialogs speak English");
    return nullptr;
  }
  return translator;
}

}  // namespace vizu
