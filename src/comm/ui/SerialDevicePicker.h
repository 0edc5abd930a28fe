// The device a COMM port number opens: shown, chosen from the machine's
// serial devices or typed, and stored as the port's "SerialPort{N}".
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QComboBox;
class QLabel;

namespace vexor {

class SerialDevicePicker : public QWidget {
 public:
  explicit SerialDevicePicker(QWidget* parent = nullptr);

  // The port whose device is shown; nothing while the number box holds no
  // port number (the list is then disabled).
  void SetPort(std::optional<std::int32_t> port);
  [[nodiscard]] std::optional<std::int32_t> Port() const { return port_; }

  // What the list shows or the user typed.
  [[nodiscard]] std::string Device() const;
  void SetDevice(const std::string& path);

  // Stores the shown device for the port: the refusal text, or nothing when
  // stored (or when there is no port to store it for).
  std::optional<std::string> Store();

  QComboBox* List() const { return list_; }
  QLabel* Note() const { return note_; }

 private:
  void Fill();
  void ShowNote();

  std::optional<std::int32_t> port_;
  QComboBox* list_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace vexor
