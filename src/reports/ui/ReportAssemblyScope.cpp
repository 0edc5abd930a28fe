/*
 * Holds one device pointer per kind, which a scope replaces on entry and puts back on exit. Nested
 * scopes of one kind must end in reverse order, and the device must outlive its scope because only
 * its address is kept.
 */
#include "reports/ui/ReportAssemblyScope.h"

namespace vexor {

namespace {

const ReportTextMeter*& PrinterSlot() {
  static const ReportTextMeter* slot = nullptr;
  return slot;
}

const ReportTextMeter*& PictureBoxSlot() {
  static const ReportTextMeter* slot = nullptr;
  return slot;
}

}  // namespace

// previous_ is read through slot_, so slot_ must stay declared first.
ReportAssemblyScope::ReportAssemblyScope(const ReportTextMeter& device)
    : slot_(device.IsPrinter() ? PrinterSlot() : PictureBoxSlot()), previous_(slot_) {
  slot_ = &device;
}

ReportAssemblyScope::~ReportAssemblyScope() { slot_ = previous_; }

const ReportTextMeter* ReportAssemblyScope::ReportPrinter() { return PrinterSlot(); }
const ReportTextMeter* ReportAssemblyScope::ReportPictureBox() { return PictureBoxSlot(); }

const ReportTextMeter& ReportTextDevice(bool usePrinter, const ReportTextMeter& hostForm) {
  // A missing printer falls back to the host form, not to the picture box.
  if (usePrinter && PrinterSlot() != nullptr) return *PrinterSlot();
  if (!usePrinter && PictureBoxSlot() != nullptr) return *PictureBoxSlot();
  return hostForm;
}

}  // namespace vexor
