// The NBR 14522 meter's exported files: CCEE-TXT and CCEE-XML from its
// counters, NBR14522-Público and NBR14522-FK7 from its stored answers. Every
// writer skips a file that is there and writes the others beside their name,
// renamed when complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "units/exports/CceeFiles.h"
#include "units/nbr14522/exports/Nbr14522EnergyCounters.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor::nbr14522 {

using exports::CceeWriteResult;

// Files go beneath the open folder, named by its path. Empty codes take their defaults; a code that cannot be
// a plain name, or counters that cannot be read, give Error and no file.
CceeWriteResult ExportCCEETxt(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                              double EndDate, const std::string& AgentCode, const std::string& AssetCode,
                              const std::string& AssetType, const std::string& Composition, bool PropagateResiduals);
CceeWriteResult ExportCCEEXml(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                              double EndDate, const std::string& MeterIdentification, const std::string& Composition,
                              bool PropagateResiduals);
// The same over counters read once for several writers (those of
// `DatabasePath`).
CceeWriteResult ExportCCEETxt(StoredCounters& Counters, const OpenFolder& Folder, double StartDate, double EndDate,
                              const std::string& AgentCode, const std::string& AssetCode, const std::string& AssetType,
                              const std::string& Composition, bool PropagateResiduals);
CceeWriteResult ExportCCEEXml(StoredCounters& Counters, const std::string& DatabasePath, const OpenFolder& Folder,
                              double StartDate, double EndDate, const std::string& MeterIdentification,
                              const std::string& Composition, bool PropagateResiduals);

// `ChannelGroups`: character 7 − g is "1" for group g. Rows of "Faturamento
// histórico" whose "Início" lies in [StartDate, EndDate] (0: open on that side).
CceeWriteResult ExportNBR14522Publico(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                      double EndDate, const std::string& ChannelGroups);
CceeWriteResult ExportNBR14522FK7(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                  double EndDate, const std::string& ChannelGroups);
// The same over a database a run keeps open.
CceeWriteResult ExportNBR14522Publico(DaoDatabase& db, const OpenFolder& Folder, double StartDate, double EndDate,
                                      const std::string& ChannelGroups);
CceeWriteResult ExportNBR14522FK7(DaoDatabase& db, const OpenFolder& Folder, double StartDate, double EndDate,
                                  const std::string& ChannelGroups);
// The same over "Faturamento histórico" as a run holds it open by key
// (wherever it stands).
CceeWriteResult ExportNBR14522Publico(DaoRecordset& Billing, const OpenFolder& Folder, double StartDate,
                                      double EndDate, const std::string& ChannelGroups);
CceeWriteResult ExportNBR14522FK7(DaoRecordset& Billing, const OpenFolder& Folder, double StartDate, double EndDate,
                                  const std::string& ChannelGroups);

// "45678&SD.GQT" (FK7: "_"): the serial's last five digits and the end of the
// billing period of the stored answer 0x22 with the group, in base 20.
std::string BuildNBR14522FileName(std::string_view Answer22, std::int32_t GroupIndex, bool IsFk7);
// The counters of a stored mass-memory answer (all blocks) as the stored
// parameters answer counts them; empty when the texts are not such answers.
std::vector<std::int32_t> UnpackMassMemoryText(std::string_view Parameters, std::string_view MassMemory);

// The stored answers of one group of a billing row, as texts.
struct StoredAnswers {
  std::string A22, A24, A25, A27, A28, A41, A42, A43, A80;
};
// The 2400-character header record of the Público file; control bytes of the
// meter text become spaces so the 300-column lines stay whole.
std::string BuildPublicoHeader(const StoredAnswers& a, const ReaderSerial& reader);
// The whole Público file and the whole FK7 file of a group.
std::string BuildPublicoFile(const StoredAnswers& a, const ReaderSerial& reader);
std::string BuildFk7File(const StoredAnswers& a, const ReaderSerial& reader);

// The reader serial of this run, as every command frame carries it.
ReaderSerial RunReaderSerial();

}  // namespace vexor::nbr14522
