// The rules of the connection settings dialog.
#include "setup/ConnSettingsDialog.h"

#include "common/CoerceTexts.h"
#include "common/PortNumberText.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"

namespace vexor {

namespace {

// Translates between the connection properties and the texts and list positions the dialog shows,
// and checks the port before the settings are accepted. Take copies a unit's settings in, Open
// derives the controls from them, Commit carries single fields back, Confirm makes the final check
// and HandBack copies the result out. The COMM and TCP boxes share one Port property, so Confirm
// reads it again from the box of the chosen link. Port texts become whole numbers by dropping the
// fraction, 12.7 giving 12, and numbers beyond 1e12 either way are rejected before the cast.
std::optional<std::int64_t> PortValue(const std::string& text) {
  const std::optional<double> v = ReadLocaleNumber(text);
  if (!v || *v < -1e12 || *v > 1e12) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

}  // namespace

void ConnSettingsDialogModel::Open() {
  SettingsChanged = false;
  // A ConnType missing from the table falls back to option 0, and ChooseOption then sets ConnType
  // to 1.
  std::int32_t option = 0;
  for (std::size_t k = 0; k < kOptionConnTypes.size(); ++k) {
    if (kOptionConnTypes[k] == ConnType) option = static_cast<std::int32_t>(k);
  }
  ChooseOption(option);
  // An address outside 0 to 255 selects no item, and Commit then leaves the property as it is.
  ListItem[0] = Address >= 0 && Address <= 255 ? Address : -1;
  ListItem[1] = BaudRateToIndex(Baudrate);
  // A Timeout of 5000 selects index 1, the 5 second entry; 7000 matches none and stays -1, so the
  // value survives unless the user picks another.
  ListItem[2] = -1;
  for (std::size_t k = 0; k < kTimeoutSeconds.size(); ++k) {
    if (kTimeoutSeconds[k] * 1000 == Timeout) ListItem[2] = static_cast<std::int32_t>(k);
  }
  // Both port boxes start with the same Port, since the user may still switch between serial and
  // TCP links.
  BoxText = {IpAddress, std::to_string(Port), std::to_string(Port), ConnPhoneNumber};
}

void ConnSettingsDialogModel::ChooseOption(std::int32_t option) {
  // An option out of range changes nothing; option 1 sets ConnType to 5.
  if (option < 0 || option >= static_cast<std::int32_t>(kOptionConnTypes.size())) return;
  Option = option;
  ConnType = kOptionConnTypes[option];
}

void ConnSettingsDialogModel::Commit(Field field) {
  switch (field) {
    case AddressList:
      if (ListItem[0] >= 0) Address = ListItem[0];
      break;
    case BaudList:
      if (ListItem[1] >= 0) Baudrate = BaudRateFromIndex(ListItem[1]);
      break;
    case TimeoutList:
      if (ListItem[2] >= 0) Timeout = kTimeoutSeconds[ListItem[2]] * 1000;
      break;
    // The trimmed text goes to the property and back into the box, so the two agree.
    case IpBox: BoxText[0] = IpAddress = TrimBlanksAndTabs(BoxText[0]); break;
    case PhoneBox: BoxText[3] = ConnPhoneNumber = TrimBlanksAndTabs(BoxText[3]); break;
    case CommPortBox:
    case TcpPortBox: {
      // A device path or any other text is never cut down to its digits
      // ("/dev/pts/3" is not port 3): it stays for the user to mend.
      if (field == CommPortBox && CommPortRefusal()) break;
      std::string& text = BoxText[field == CommPortBox ? 1 : 2];
      text = FormatNumericText(text, "0", 1);
      // Only the COMM box turns 0 into 1; a TCP port of 0 stays and is refused by Confirm.
      if (field == CommPortBox && text == "0") text = "1";
      // This test only protects the cast to 32 bits. A port of 70000 is stored here and refused
      // later by Confirm.
      if (const std::optional<std::int64_t> v = PortValue(text); v && *v >= INT32_MIN && *v <= INT32_MAX) {
        Port = static_cast<std::int32_t>(*v);
      }
      break;
    }
    case FieldCount:
      break;
  }
}

// Returns the refusal text, or nothing when the settings are accepted. The focused field is
// committed first, because its edit has not been taken over yet; that commit stands even when the
// port is then refused.
std::optional<std::string> ConnSettingsDialogModel::Confirm(std::optional<Field> focused) {
  if (focused) Commit(*focused);
  // The chosen link's box gives the port, whichever box was committed last.
  const bool tcp = ConnType == 1 || ConnType == 5;
  // Checked before the text is formatted as a number, so a device path gets its own message rather
  // than the range message.
  if (!tcp) {
    if (std::optional<std::string> refused = CommPortRefusal()) return refused;
  }
  const std::string& text = BoxText[tcp ? 2 : 1];
  const std::optional<std::int64_t> port = PortValue(FormatNumericText(text, "0", 1));
  // Both ends are allowed: 1 and 65535 pass, 0 and 65536 are refused.
  if (!port || *port < 1 || *port > 65535) {
    return std::string(tcp ? "Porta TCP" : "Porta COMM") + ": o número deve estar entre 1 e 65535.";
  }
  Port = static_cast<std::int32_t>(*port);
  SettingsChanged = true;
  return std::nullopt;
}

std::optional<std::string> ConnSettingsDialogModel::CommPortRefusal() const {
  if (IsPlainNumberText(BoxText[1])) return std::nullopt;
  return std::string(kSerialPortNumberRefusal);
}

// Takes the option's position, not its ConnType: 0 and 1 are the TCP links, 2 and 3 the serial
// ones. An unknown option yields four empty rows.
std::array<ConnSettingsDialogModel::Row, 4> ConnSettingsDialogModel::Layout(std::int32_t option) {
  const Row address{"Endereço Modbus", AddressList};
  switch (option) {
    case 0:
      return {address, Row{"Endereço IP", IpBox}, Row{"Porta TCP", TcpPortBox, 840},
              Row{"Timeout (s)", TimeoutList, 1170}};
    case 1:
      return {address, Row{"Porta TCP", TcpPortBox, 510}, Row{"Timeout (s)", TimeoutList, 840}, Row{}};
    case 2:
      return {address, Row{"Velocidade (baud)", BaudList}, Row{"Porta COMM", CommPortBox}, Row{}};
    case 3:
      return {address, Row{"Velocidade (baud)", BaudList}, Row{"Porta COMM", CommPortBox},
              Row{"Número de telefone", PhoneBox}};
    default:
      return {};
  }
}

// Derived from Layout, so the two cannot disagree. PhoneBox, for example, is shown for option 3
// alone; empty rows have no control and match no field.
bool ConnSettingsDialogModel::Shows(std::int32_t option, Field field) {
  for (const Row& r : Layout(option)) {
    if (r.Control == field) return true;
  }
  return false;
}

// Fills the properties only; the boxes and lists keep their old contents until Open.
void ConnSettingsDialogModel::Take(const ConnSettings& from) {
  Address = from.Address;
  Baudrate = from.Baudrate;
  ConnType = from.ConnType;
  IpAddress = from.IpAddress;
  ConnPhoneNumber = from.PhoneNumber;
  Port = from.Port;
  Timeout = from.Timeout;
}

void ConnSettingsDialogModel::HandBack(ConnSettings& to) const {
  to.Address = Address;
  to.Baudrate = Baudrate;
  to.ConnType = ConnType;
  to.IpAddress = IpAddress;
  to.PhoneNumber = ConnPhoneNumber;
  to.Port = Port;
  // Goes through TimeoutOut, so a serial link hands back 0 while the model keeps its own Timeout.
  to.Timeout = TimeoutOut();
}

}  // namespace vexor
