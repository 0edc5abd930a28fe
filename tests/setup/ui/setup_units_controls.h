// The setup window's controls as a test reaches them: by their object names,
// the units tree's nodes by their keys.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <string>

#include "setup/SetupUnitPage.h"
#include "setup/ui/frmSetupUnits_Shared.h"

namespace vexor::test {

class SetupUnitsControls {
 public:
  explicit SetupUnitsControls(const QWidget& window) : w_(window) {}

  QTreeWidget* Tree() const { return Find<QTreeWidget>(QStringLiteral("tvwGeneral0")); }
  QTabBar* MainTabs() const { return Find<QTabBar>(QStringLiteral("tabMain")); }
  // 1 to 4: insert, remove, move down, move up (of the units tree: the
  // facilities page has its own).
  QAction* ToolbarButton(int index) const {
    static const char* const kNames[] = {"Insert", "Remove", "MoveDown", "MoveUp"};
    return Find<QAction>(QString::fromUtf8(kNames[index - 1]), Tree()->parentWidget());
  }
  QPushButton* Command(int index) const { return Find<QPushButton>(QStringLiteral("cmdGeneral%1").arg(index)); }
  QLineEdit* Text(PageFamily f, int index) const { return Find<QLineEdit>(Name("txt", f, index)); }
  QCheckBox* Check(PageFamily f, int index) const { return Find<QCheckBox>(Name("chk", f, index)); }
  QRadioButton* Option(PageFamily f, int index) const { return Find<QRadioButton>(Name("opt", f, index)); }
  QComboBox* List(PageFamily f, int index) const { return Find<QComboBox>(Name("cbo", f, index)); }
  QTabBar* FamilyTabs(PageFamily f) const { return Find<QTabBar>(Name("tabGeneral", f)); }
  QStackedWidget* FamilySubPages(PageFamily f) const { return Find<QStackedWidget>(Name("subPages", f)); }
  // Why the unit shown was not loaded; hidden when it was.
  QLabel* LoadFailureLine() const { return Find<QLabel>(QStringLiteral("lblLoadFailure")); }
  // Which registrar a unit read through one is read through.
  QLabel* RegistrarLine() const { return Find<QLabel>(QStringLiteral("lblRegistrar")); }
  // The database check's progress box of a page and the line drawn in it.
  QWidget* ProgressBox(PageFamily f) const { return Find<QWidget>(Name("picProgress", f)); }
  QLabel* ProgressLine(PageFamily f) const { return Find<QLabel>(Name("picProgressLine", f)); }
  QLineEdit* NewUnitEntry() const { return Find<QLineEdit>(QStringLiteral("txtUnits")); }
  QComboBox* NewUnitType() const { return Find<QComboBox>(QStringLiteral("cboUnits")); }
  QRadioButton* NewUnitOption(int index) const { return Find<QRadioButton>(QStringLiteral("optUnits%1").arg(index)); }
  QPushButton* NewUnitConfirm() const { return Find<QPushButton>(QStringLiteral("cmdUnits")); }
  // The form the chosen type's entry takes, shown while the entry does not match.
  QLabel* NewUnitForm() const { return Find<QLabel>(QStringLiteral("lblUnitsForm")); }
  QStackedWidget* UnitPanels() const { return Find<QStackedWidget>(QStringLiteral("picPanel0")); }
  QWidget* FacilitiesPage() const { return Find<QWidget>(QStringLiteral("picPanel2")); }

  // Makes the node current and clicks it, as the user does in the tree.
  void SelectNode(const std::string& key) const {
    QTreeWidget* tree = Tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      if ((*it)->data(0, setup_window::kKeyRole).toString() == QString::fromStdString(key)) {
        tree->setCurrentItem(*it);
        Q_EMIT tree->itemClicked(*it, 0);
        return;
      }
    }
    ADD_FAILURE() << "no node " << key;
  }

 private:
  static QString Name(const char* prefix, PageFamily f) {
    return QString::fromUtf8(prefix) + QString::number(static_cast<int>(f));
  }
  static QString Name(const char* prefix, PageFamily f, int index) {
    return QStringLiteral("%1%2_%3").arg(QString::fromUtf8(prefix)).arg(static_cast<int>(f)).arg(index);
  }
  template <class T>
  T* Find(const QString& name, const QObject* within = nullptr) const {
    const QList<T*> found = (within != nullptr ? within : &w_)->findChildren<T*>(name);
    EXPECT_EQ(found.size(), 1) << name.toStdString();
    return found.isEmpty() ? nullptr : found.front();
  }

  const QWidget& w_;
};

inline SetupUnitsControls Controls(const QWidget& window) { return SetupUnitsControls(window); }

}  // namespace vexor::test
