#include <gtest/gtest.h>

#include <utility>

#include "setup/ConnSettingsDialog.h"

namespace vexor {
namespace {

using Model = ConnSettingsDialogModel;

TEST(ConnSettingsDialog, DefaultsConfirmSerialWithoutTimeout) {
  Model m;
  m.Open();
  EXPECT_EQ(m.Option, 2);  // "Porta COMM serial"
  EXPECT_EQ(m.ListItem[0], 1);
  EXPECT_EQ(m.ListItem[1], 11);  // 115200
  EXPECT_EQ(m.BoxText[1], "1");
  EXPECT_FALSE(m.Confirm(std::nullopt));
  EXPECT_TRUE(m.SettingsChanged);
  EXPECT_EQ(m.ConnType, 0);
  EXPECT_EQ(m.TimeoutOut(), 0);
}

// A unit's settings go through the dialog untouched, but for the time-out,
// which only a TCP link keeps; what the dialog does not show stays.
TEST(ConnSettingsDialog, SettingsTakenAndHandedBackKeepTheLineAndOnlyATcpTimeout) {
  for (const auto& [conn, timeout] : {std::pair{1, 7000}, {5, 7000}, {0, 0}, {4, 0}}) {
    ConnSettings unit;
    unit.Address = 17;
    unit.Baudrate = 19200;
    unit.ConnType = conn;
    unit.IpAddress = "10.0.0.9";
    unit.PhoneNumber = "1133334444";
    unit.Port = 502;
    unit.Timeout = 7000;
    unit.Delay = 250;
    Model m;
    m.Take(unit);
    ConnSettings back = unit;
    back.Timeout = -1;
    m.HandBack(back);
    EXPECT_TRUE(back.SameLine(unit)) << conn;
    EXPECT_EQ(back.Timeout, timeout) << conn;
    EXPECT_EQ(back.Delay, 250);
  }
}

TEST(ConnSettingsDialog, CloudOrDataSourceOpensAsTcpClient) {
  for (std::int32_t conn : {2, 3}) {
    Model m;
    m.ConnType = conn;
    m.Open();
    EXPECT_EQ(m.Option, 0);
    EXPECT_FALSE(m.Confirm(std::nullopt));
    EXPECT_EQ(m.ConnType, 1);
    EXPECT_EQ(m.TimeoutOut(), 5000);
  }
}

TEST(ConnSettingsDialog, PortBoxesNormalised) {
  struct Case {
    Model::Field box;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{Model::CommPortBox, "", "1"},    {Model::CommPortBox, "0", "1"},
                        {Model::TcpPortBox, "0", "0"},    {Model::TcpPortBox, "12,7", "13"},
                        {Model::IpBox, " 10.0.0.1 ", "10.0.0.1"}, {Model::PhoneBox, " 0800 ", "0800"}};
  for (const Case& c : cases) {
    Model m;
    m.Open();
    m.BoxText[c.box - Model::IpBox] = c.typed;
    m.Commit(c.box);
    EXPECT_EQ(m.BoxText[c.box - Model::IpBox], c.shown) << c.typed;
  }
}

// A COMM port box holding anything but a number (a device path, a name) is
// refused with a message and left as typed, never cut down to its digits.
TEST(ConnSettingsDialog, CommPortTextIsRefusedNotTruncated) {
  for (const char* typed : {"/dev/pts/3", "COM3", "abc", "3,5", "-3"}) {
    Model m;
    m.Port = 7;
    m.Open();
    m.BoxText[1] = typed;
    m.Commit(Model::CommPortBox);
    EXPECT_EQ(m.BoxText[1], typed);
    EXPECT_EQ(m.Port, 7) << typed;
    const std::optional<std::string> refused = m.Confirm(Model::CommPortBox);
    ASSERT_TRUE(refused) << typed;
    EXPECT_NE(refused->find("Porta COMM"), std::string::npos);
    EXPECT_FALSE(m.SettingsChanged);
    EXPECT_EQ(m.Port, 7);
  }
  // A TCP link does not look at the COMM box.
  Model tcp;
  tcp.ConnType = 1;
  tcp.Open();
  tcp.BoxText[1] = "/dev/pts/3";
  EXPECT_FALSE(tcp.Confirm(std::nullopt));
}

// The chosen link's box gives the port, whichever box was committed last;
// a port out of range is refused and the dialog stays open.
TEST(ConnSettingsDialog, PortOfTheChosenLink) {
  Model m;
  m.Port = 3;
  m.Open();
  EXPECT_EQ(m.BoxText[1], "3");
  EXPECT_EQ(m.BoxText[2], "3");
  m.ChooseOption(0);  // TCP client
  m.BoxText[2] = "502";
  m.Commit(Model::TcpPortBox);
  m.BoxText[1] = "4";
  m.Commit(Model::CommPortBox);
  EXPECT_FALSE(m.Confirm(std::nullopt));
  EXPECT_EQ(m.Port, 502);

  Model far;
  far.Open();
  far.ChooseOption(1);  // TCP server
  far.BoxText[2] = "70000";
  const std::optional<std::string> refused = far.Confirm(Model::TcpPortBox);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("Porta TCP"), std::string::npos);
  EXPECT_FALSE(far.SettingsChanged);
  far.BoxText[2] = "0";
  EXPECT_TRUE(far.Confirm(Model::TcpPortBox));
}

TEST(ConnSettingsDialog, TimeoutListCommittedByConfirm) {
  Model m;
  m.ConnType = 1;
  m.Timeout = 500;  // no entry of the list
  m.Open();
  EXPECT_EQ(m.ListItem[2], -1);
  m.ListItem[2] = 1;  // "5", the list still focused
  EXPECT_FALSE(m.Confirm(Model::TimeoutList));
  EXPECT_EQ(m.TimeoutOut(), 5000);
}

TEST(ConnSettingsDialog, Layouts) {
  EXPECT_EQ(Model::Layout(0)[1].Caption, "Endereço IP");
  EXPECT_EQ(Model::Layout(0)[2].Top, 840);
  EXPECT_EQ(Model::Layout(1)[1].Caption, "Porta TCP");
  EXPECT_TRUE(Model::Layout(1)[3].Caption.empty());
  EXPECT_EQ(Model::Layout(3)[3].Caption, "Número de telefone");
  EXPECT_FALSE(Model::Shows(2, Model::TimeoutList));
  EXPECT_FALSE(Model::Shows(0, Model::CommPortBox));
  EXPECT_TRUE(Model::Shows(3, Model::BaudList));
}

}  // namespace
}  // namespace vexor
