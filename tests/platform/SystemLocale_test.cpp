#include "platform/SystemLocale.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace vexor {
namespace {

// The print and file dialogs come from the toolkit: without its translations
// they would be the only English text in the program.
TEST(ToolkitTranslations, TheToolkitsDialogsSpeakPortuguese) {
  QCoreApplication& app = *QCoreApplication::instance();
  const QLocale saved;
  QLocale::setDefault(QLocale::c());
  ASSERT_TRUE(InstallToolkitTranslations(app));
  // Whatever the desktop's locale, Qt's own month names are Portuguese.
  EXPECT_EQ(QLocale().name().toStdString(), "pt_BR");
  EXPECT_EQ(QLocale().monthName(12).toStdString(), "dezembro");
  QLocale::setDefault(saved);
  EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print").toStdString(), "Imprimir");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancelar");
  for (QTranslator* t : app.findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print").toStdString(), "Print");
}

}  // namespace
}  // namespace vexor
