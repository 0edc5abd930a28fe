/*
 * Reads the desktop's number and date habits into a LocaleInfo, and separately makes Qt itself
 * speak Brazilian Portuguese. The first asks for the system's locale by name, so the default
 * QLocale that the second sets does not affect it.
 */
#include "platform/SystemLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vexor {

LocaleInfo LocaleFromSystem() {
  const QLocale l = QLocale::system();
  LocaleInfo info = PtBrLocale();
  if (l.language() == QLocale::C) return info;
  info.decimalSeparator = l.decimalPoint().toStdString();
  info.thousandsSeparator = l.groupSeparator().toStdString();
  const QString f = l.dateFormat(QLocale::ShortFormat);
  const auto d = f.indexOf(QLatin1Char('d'));
  const auto m = f.indexOf(QLatin1Char('M'));
  const auto y = f.indexOf(QLatin1Char('y'));
  if (y >= 0 && d >= 0 && m >= 0) {
    // The first d, M and y settle the order: "M/d/yy" has them at 2, 0 and 4, hence MonthDayYear;
    // "dd/MM/yyyy" at 0, 3 and 6, hence DayMonthYear.
    info.dateOrder = y < m && y < d ? DateOrder::YearMonthDay
                     : m < d        ? DateOrder::MonthDayYear
                                    : DateOrder::DayMonthYear;
  }
  return info;
}

bool InstallToolkitTranslations(QCoreApplication& app) {
  // Qt's own texts built from a locale (month and day names in its dialogs)
  // take the default one, not the desktop's.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace vexor
