// What the files of the setup window share: the roles of the units tree's
// items and the conversions between the models' texts and Qt's.
#pragma once

#include <QComboBox>
#include <QString>
#include <string>
#include <vector>

#include "setup/SetupUnitPage.h"

namespace vexor::setup_window {

inline constexpr int kKeyRole = Qt::UserRole;
inline constexpr int kTagRole = Qt::UserRole + 1;
inline constexpr int kImageRole = Qt::UserRole + 2;

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

inline int F(PageFamily f) { return static_cast<int>(f); }

inline const std::vector<std::string> kDecimals = {"0", "0,0", "0,00", "0,000"};

inline void SetItems(QComboBox* box, const std::vector<std::string>& items) {
  box->clear();
  for (const std::string& s : items) box->addItem(Q(s));
}

}  // namespace vexor::setup_window
