// The rules of the connection settings dialog of the device set-up: which
// link shows which rows, what a field commits, and what "&Conectar" hands back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "units/framework/ConnSettings.h"

namespace vexor {

class ConnSettingsDialogModel {
 public:
  // Fields in the order of their controls: the three lists, then the four boxes.
  enum Field { AddressList, BaudList, TimeoutList, IpBox, CommPortBox, TcpPortBox, PhoneBox, FieldCount };

  // Options top to bottom and the connection kind each selects.
  static constexpr std::array<std::int32_t, 4> kOptionConnTypes{1, 5, 0, 4};
  static constexpr std::array<std::int32_t, 5> kTimeoutSeconds{1, 5, 10, 30, 60};

  // The properties the caller sets before Open and reads after the dialog closed.
  std::int32_t Address = 1;
  std::int32_t Baudrate = 115200;
  std::int32_t ConnType = 0;
  std::string IpAddress = "192.168.0.100";
  std::string ConnPhoneNumber;
  std::int32_t Port = 1;
  std::int32_t Timeout = 5000;
  bool SettingsChanged = false;

  // What the controls show.
  std::int32_t Option = 0;
  std::array<std::int32_t, 3> ListItem{};  // -1 none
  std::array<std::string, 4> BoxText;      // IP, COMM port, TCP port, phone

  // Load: selects the option of ConnType and fills the fields.
  void Open();
  // A click on an option: sets ConnType.
  void ChooseOption(std::int32_t option);
  // The focus left a field: the box shows the normalised text, the property takes it.
  void Commit(Field field);
  // "&Conectar" with the focus on a field (or none): nothing when the
  // chosen link's port is out of range (the text names the field), else
  // the settings are confirmed and the port is the chosen link's box.
  std::optional<std::string> Confirm(std::optional<Field> focused);
  // The COMM port box holds something other than a number: the message.
  std::optional<std::string> CommPortRefusal() const;
  // The time-out handed back: only TCP links keep theirs.
  std::int32_t TimeoutOut() const { return ConnType == 1 || ConnType == 5 ? Timeout : 0; }
  // The properties from a unit's settings before Open, and handed back into
  // them once the dialog closed with SettingsChanged.
  void Take(const ConnSettings& from);
  void HandBack(ConnSettings& to) const;

  // Rows 1 to 4 of an option: caption and field; an empty caption hides the row.
  struct Row {
    std::string Caption;
    std::optional<Field> Control;
    int Top = -1;  // twips; -1 keeps the designed place
  };
  static std::array<Row, 4> Layout(std::int32_t option);
  static bool Shows(std::int32_t option, Field field);
};

}  // namespace vexor
