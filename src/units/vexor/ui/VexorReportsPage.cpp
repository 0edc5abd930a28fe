/*
 * Connects the report panel to the report source of the unit in the window. SetUnit hands that
 * source the progress sink, a message callback and the page bottom, then makes it the panel's data
 * source. Call UseProgress before SetUnit, which copies the pointer; the callback reads messages_
 * when it runs.
 */
#include "units/vexor/ui/VexorReportsPage.h"

#include "ui/ProgressWindowSink.h"
#include "ui/print/PrintPage.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorReportSource.h"

namespace vexor {

VexorReportsPage::VexorReportsPage(IReportDialogs_& dialogs, QWidget* progressOwner, QWidget* parent)
    : xPanelReports(dialogs, parent),
      ownProgress_(std::make_unique<ProgressWindowSink>(progressOwner)),
      progress_(ownProgress_.get()),
      ownMessages_(std::make_unique<QtMessagePresenter>()) {
  setObjectName(QStringLiteral("xPanelReports"));
  ownMessages_->Owner = this;
  messages_ = ownMessages_.get();
  SetTools(ReportTool::Print);
}

// The callback given to the source captures this page, so the unit is unbound while the members
// still exist.
VexorReportsPage::~VexorReportsPage() { SetUnit(nullptr); }

void VexorReportsPage::UseMessages(IMessagePresenter_* messages) {
  messages_ = messages;
  SetMessagePresenter(messages);
}

void VexorReportsPage::SetUnit(Unit_* unit) {
  auto* registrar = dynamic_cast<Unit_Vexor*>(unit);
  // A source that is busy keeps its services, as its assembly is still using them.
  if (auto* bound = dynamic_cast<VexorReportSource*>(DataSource()); bound != nullptr && bound->Busy() == false)
    bound->SetServices({});
  if (registrar == nullptr) {
    SetDataSource(nullptr);
    return;
  }
  VexorReportSource& source = registrar->ReportSource();
  source.SetServices({progress_,
                      [this](const std::string& text) {
                        messages_->Show({text, MsgBoxStyle::Critical, "Mondrel"});
                      },
                      [] { return static_cast<double>(print::PageBottom); }});
  SetDataSource(&source);
}

}  // namespace vexor
