// The unit type registry and the names and identities derived from a type and an Id.
#include "units/framework/UnitTypes.h"

#include <algorithm>
#include <utility>

#include "common/CoerceBytes.h"
#include "units/framework/Unit_.h"

namespace vexor {
namespace {

// The first `chars` characters of the Id, or all of it for 0.
std::string_view IdPart(std::string_view id, int chars) {
  // substr clamps the count, so an Id shorter than chars comes back whole. The result is a view
  // into the caller's characters and must not outlive them.
  return chars > 0 ? id.substr(0, static_cast<std::size_t>(chars)) : id;
}

const UnitTypeDescriptor* Find(std::int32_t code) { return UnitTypeRegistry::Global().Find(code); }

bool IsFamily(std::int32_t code, UnitFamily family) {
  const UnitTypeDescriptor* t = Find(code);
  return t && t->family == family;
}

}  // namespace

// Keeps types_ sorted by code, which the binary search in Find and the ascending order of
// UnitTypeTable both rest on. Registering 3, 0 and 3 again leaves 0, 3 in the table and one 3 in
// refused_.
bool UnitTypeRegistry::Register(UnitTypeDescriptor descriptor) {
  const auto it = std::lower_bound(types_.begin(), types_.end(), descriptor.code,
                                   [](const UnitTypeDescriptor& t, std::int32_t c) { return t.code < c; });
  // lower_bound gives the first code not below the new one: either the duplicate itself or the
  // place where inserting keeps the order.
  if (it != types_.end() && it->code == descriptor.code) {
    refused_.push_back(descriptor.code);
    return false;
  }
  types_.insert(it, std::move(descriptor));
  return true;
}

const UnitTypeDescriptor* UnitTypeRegistry::Find(std::int32_t code) const {
  const auto it = std::lower_bound(types_.begin(), types_.end(), code,
                                   [](const UnitTypeDescriptor& t, std::int32_t c) { return t.code < c; });
  // For a code that is not registered the search stops at the next higher one, so the equality
  // test is needed: with 5 and 10 registered, asking for 6 lands on 10 and gives nullptr.
  return it != types_.end() && it->code == code ? &*it : nullptr;
}

UnitTypeRegistry& UnitTypeRegistry::Global() {
  // Built on the first call, once even when several threads arrive together. Register and Find
  // take no lock, so the filling must be over before other threads ask.
  static UnitTypeRegistry registry;
  return registry;
}

const std::vector<UnitTypeDescriptor>& UnitTypeTable() { return UnitTypeRegistry::Global().All(); }

const UnitTypeInfo* FindUnitType(std::int32_t code) { return Find(code); }

bool IsCreatedUnitType(std::int32_t code) {
  const UnitTypeInfo* t = FindUnitType(code);
  return t && t->created;
}

bool IsLoadableUnitType(std::int32_t code) {
  const UnitTypeDescriptor* t = Find(code);
  return t && t->created && t->factory;
}

std::unique_ptr<Unit_> CreateUnit(std::int32_t code) {
  // The loadable check comes first because it proves that the descriptor exists and its factory is
  // set; only then can both be used without a test.
  return IsLoadableUnitType(code) ? Find(code)->factory() : nullptr;
}

bool IsVexorRegistrarType(std::int32_t code) { return IsFamily(code, UnitFamily::Registrar); }

std::string UnitSettingsTable(std::int32_t code) {
  const UnitTypeInfo* t = FindUnitType(code);
  return t ? std::string(t->settingsTable) : std::string();
}

std::string UnitDatabaseFileName(std::int32_t code, std::string_view id) {
  const UnitTypeInfo* t = FindUnitType(code);
  if (!t) return {};
  std::string name(t->databasePrefix);
  // With databaseIdChars 6, the Ids 000123-1 and 000123-2 both give the prefix and 000123.mdb, so
  // the meters of one serial share a file.
  name += IdPart(id, t->databaseIdChars);
  name += ".mdb";
  return name;
}

std::string UnitKey(const UnitTypeDescriptor& type, std::string_view id) {
  // No prefix and an empty prefix differ: without one the key is empty, with an empty one the key
  // is the Id alone.
  if (!type.keyPrefix) return {};
  std::string key(*type.keyPrefix);
  key += id;
  return key;
}

std::string UnitNamedText(std::int32_t code, std::string_view id, std::string_view identification) {
  const UnitTypeInfo* t = FindUnitType(code);
  std::string typed = t != nullptr ? std::string(t->name) + " " + std::string(id) : std::string(id);
  if (identification.empty()) return typed;
  return "\"" + std::string(identification) + "\" (" + typed + ")";
}

std::string UnitKey(std::int32_t code, std::string_view id) {
  const UnitTypeInfo* t = FindUnitType(code);
  return t ? UnitKey(*t, id) : std::string();
}

std::optional<std::string> UnitLogId(std::int32_t code, std::string_view id) {
  const UnitTypeInfo* t = FindUnitType(code);
  if (!t) return std::nullopt;
  // Callers must tell the two short forms apart: nullopt means that no row is written, an empty
  // string means a row whose Id column is empty.
  switch (t->logForm) {
    case UnitLogForm::NoRecord: return std::nullopt;
    case UnitLogForm::EmptyId: return std::string();
    case UnitLogForm::Prefixed: break;
  }
  std::string out(t->logPrefix);
  out += id;
  return out;
}

bool IsVexorFamily(std::int32_t t) { return IsFamily(t, UnitFamily::Registrar) || IsFamily(t, UnitFamily::Channels); }
bool IsRegistrar(std::int32_t t) { return IsFamily(t, UnitFamily::Registrar); }
bool IsMeterFamily(std::int32_t t) { return IsFamily(t, UnitFamily::Meter); }

bool IsModbusMeter(std::int32_t t) {
  const UnitTypeDescriptor* d = Find(t);
  return d && d->modbusMeter;
}

bool HasMasterId(std::int32_t t) {
  const UnitTypeDescriptor* d = Find(t);
  return d && d->hasMasterId;
}

std::string RegistrarMasterId(std::int64_t registrarSerial) {
  const std::string digits = "000000" + std::to_string(registrarSerial);
  // The six zeros in front make the text long enough for the subtraction and pad short serials: 42
  // becomes 00000042, then 000042-1. Of a longer serial only the last six digits stay, so 1234567
  // gives 234567-1.
  return digits.substr(digits.size() - 6) + "-1";
}

bool KeepsMeterContext(std::int32_t t) {
  const UnitTypeDescriptor* d = Find(t);
  // An unknown code counts as keeping its context, the same as the descriptor's default; the other
  // flag queries here answer false for one.
  return !d || d->keepsMeterContext;
}

std::vector<std::string> MeterExportColumns(std::int32_t t) {
  const UnitTypeDescriptor* d = Find(t);
  if (!d || !d->exportColumns) return {};
  std::vector<std::string> out;
  for (std::string_view folder : d->exportSubfolders) {
    // Only one trailing slash is dropped, and only from the loop's own view; the descriptor keeps
    // its text.
    if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    out.push_back("Exportação - " + std::string(folder));
  }
  return out;
}

MeterImageInfo MeterImage(std::int32_t t) {
  const UnitTypeDescriptor* d = Find(t);
  // The image decides for both texts: when it is empty, the default pair is returned even if the
  // descriptor has a model.
  if (d && !d->meterImage.empty()) return {std::string(d->meterImage), std::string(d->meterModel)};
  return {"Schneider", "-PM1200-"};
}

std::int64_t UnitIdValue(std::string_view id) {
  std::int64_t value = 0;
  // Ids are at most 13 characters; the cap only guards against overflow.
  for (std::size_t i = 0; i < id.size() && i < 18; ++i) {
    const char c = id[i];
    // The first character that is not a digit ends the number, so 000123-2 gives 123 and a leading
    // dash gives 0.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

ByteString UnitWebClientId(std::int32_t code, std::string_view id) {
  if (IsVexorRegistrarType(code)) {
    // For 000123-2 the serial 123 gives the bytes 00 00 00 7B and the meter adds 02, five bytes in
    // all.
    ByteString out = CoerceLongToBytes(static_cast<std::int32_t>(UnitIdValue(id.substr(0, 6))));
    // The meter starts after six digits and the dash. The length test keeps substr from throwing
    // on a shorter Id, which then gets meter 0.
    const std::string_view meter = id.size() > 7 ? id.substr(7) : std::string_view();
    PutU8(out, static_cast<std::uint8_t>(UnitIdValue(meter) & 0xFF));
    return out;
  }
  return CoerceLongToBytes(static_cast<std::int32_t>(UnitIdValue(id)));
}

}  // namespace vexor
