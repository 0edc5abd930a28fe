// The Itron Q1000 meter's CCEE files from its 5-minute records, and the
// automatic run after a reading that keeps its CCEE folders current.
#pragma once

#include <string>

#include "units/exports/CceeFiles.h"
#include "units/framework/UnitTypes.h"
#include "units/itron/ItronQ1000Exportation.h"

namespace vexor::itron {

using exports::CceeWriteResult;

// Files go beneath the open folder, named by its path; a date 0 means from the first (up to the last) stored
// record, and the month (day) holding the end is never written. Empty texts
// take their defaults. A name that cannot stay a plain name inside the folder
// fails every file of the period (-1, nothing written, Error says why); an
// unreadable database gives Error and the files written so far.
CceeWriteResult ExportCCEETxt_Itron_Q1000(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                          double EndDate, const std::string& AgentCode, const std::string& AssetCode,
                                          const std::string& AssetType, const std::string& Composition,
                                          bool PropagateResiduals);
CceeWriteResult ExportCCEEXml_Itron_Q1000(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                          double EndDate, const std::string& MeterIdentification,
                                          const std::string& Composition, bool PropagateResiduals);

// One run into the folders of unit `Id` under ExportFolder: each CCEE format
// switched on gets the whole days (months) its folder lacks after its newest
// file, copies where asked, and every file and failure in the export log
// stamped `now`. False when something failed.
bool RunAutomaticExportation(const std::string& ExportFolder, const std::string& Id, const std::string& DatabasePath,
                             double now);

// The run as the end of a session calls it, into the program's folder.
class ItronQ1000ProgramExportation : public ItronQ1000AutomaticExportation {
 public:
  void RunAutomaticExportation(Unit_Itron_Q1000& unit) override;
};
ItronQ1000ProgramExportation& ProgramExportation();

// The writers the exportation-folder maintenance calls for type 70; a writer
// that failed as a whole reports its folder with -1.
ExportWriters ItronQ1000ExportWriters();

}  // namespace vexor::itron
