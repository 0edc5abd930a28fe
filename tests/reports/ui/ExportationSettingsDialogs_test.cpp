// The automatic exportation settings dialog and its advanced dialog: their
// rules through the models, their binding offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/SystemFolders.h"
#include "reports/ui/ExportationAdvancedModel.h"
#include "reports/ui/ExportationSettingsDialogModel.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/frmSetupUnits_Exportation.h"
#include "reports/ui/frmSetupUnits_Exportation_Advanced.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "support/WindowShot.h"
#include "ui/Controls.h"
#include "ui/FolderBrowser.h"
#include "ui/MessagePresenter.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

// Splits a stored settings string into the fields of its format, the shape in which both dialogs
// and the summary take them.
std::vector<std::string> Fields(const std::string& value, ExportFormat format) {
  return ReadExportationFields(value, format);
}

// Keeps the texts alone; bullets and indents are checked separately where they matter.
std::vector<std::string> Texts(const std::vector<ExportationSummaryLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.Text);
  return out;
}

// ---- the advanced dialog's rules

struct ChannelCase {
  // The mask reads from right to left: its last character is box 0 and the first of seven is box
  // 6. So "0000001" ticks the first box, and "0110110" would tick boxes 1, 2, 4 and 5.
  std::string mask;
  std::array<bool, 7> boxes;
};

TEST(ExportationAdvancedModel, ChannelBoxesFromTheMask) {
  const ChannelCase cases[] = {
      {"0000001", {true, false, false, false, false, false, false}},
      {"1000000", {false, false, false, false, false, false, true}},
      {"0011111", {true, true, true, true, true, false, false}},
      // A shorter mask lacks the lowest groups; an empty one ticks nothing.
      {"11", {false, false, false, false, false, true, true}},
      {"", {}},
  };
  for (const ChannelCase& c : cases) {
    ExportationAdvancedModel m;
    // Load takes the panel number, the unit type and the fields. The mask is field 5, after the
    // five fields that the formats share.
    m.Load(0, 50, Fields("False,False,,False,," + c.mask, ExportFormat::NBR14522Publico));
    EXPECT_EQ(m.Channels, c.boxes) << c.mask;
  }
}

TEST(ExportationAdvancedModel, ChannelBoxesSaveTheMask) {
  ExportationAdvancedModel m;
  m.Load(1, 50, Fields("True,False,,False,x,0110110", ExportFormat::NBR14522FK7));
  m.Channels = {true, false, false, false, false, false, true};
  // Saving replaces field 5 alone. The shared fields come back as loaded, the "x" in field 4
  // included, because the advanced dialog has no box for them.
  EXPECT_EQ(m.Save(), (std::vector<std::string>{"True", "False", "", "False", "x", "1000001"}));
}

TEST(ExportationAdvancedModel, CompositionOutsideTheListSelectsTheFirst) {
  struct Case {
    std::int32_t type;
    std::string field;
    int selected;
    std::string entry;
  } const cases[] = {{50, "7", 0, "Consumo"},   {70, "7", 7, "Geração  - Consumo (perdas)"},
                     {200, "3", 3, "Geração  - Consumo"}, {50, "x", 0, "Consumo"},
                     {50, "-1", 0, "Consumo"},  {50, " 2 ", 2, "Consumo - Geração"}};
  // The list depends on the unit type, so the same number can be valid for one type and not for
  // another: 7 is an entry for type 70, but type 50 has four entries and falls back to 0. Text
  // that is no number and negative values do the same, while spaces around a number are ignored.
  for (const Case& c : cases) {
    ExportationAdvancedModel m;
    m.Load(3, c.type, Fields("False,False,,False,,A,B,C," + c.field + ",True", ExportFormat::CCEETxt));
    EXPECT_EQ(m.Composition, c.selected) << c.type << " " << c.field;
    EXPECT_EQ(m.Compositions[static_cast<std::size_t>(m.Composition)], c.entry);
  }
  ExportationAdvancedModel m;
  m.Load(3, 50, Fields("False,False,,False,, A ,B,C,7,True", ExportFormat::CCEETxt));
  EXPECT_EQ(m.TxtTexts[0], "A");
  const std::vector<std::string> saved = m.Save();
  EXPECT_EQ(saved[5], "A");
  // The fallback is written back: the 7 that was loaded becomes 0 on saving, even if the user
  // touched nothing.
  EXPECT_EQ(saved[8], "0");
  EXPECT_EQ(saved[9], "True");
}

TEST(ExportationAdvancedModel, XmlListsByUnitType) {
  struct Case {
    std::int32_t type;
    std::size_t entries;
  } const cases[] = {{50, 2}, {200, 2}, {70, 4}, {0, 0}};
  // Type 70 has twice the entries of types 50 and 200. Type 0 has none, so code that indexes
  // Compositions must not assume a first entry.
  for (const Case& c : cases) {
    ExportationAdvancedModel m;
    m.Load(2, c.type, Fields("", ExportFormat::CCEEXml));
    EXPECT_EQ(m.Compositions.size(), c.entries) << c.type;
  }
  ExportationAdvancedModel m;
  m.Load(2, 70, Fields("False,False,,False,,True, 123 ,3,False", ExportFormat::CCEEXml));
  // Fields 5 to 8 of this format are the load box, the identification, the composition and the
  // propagate box; the identification is trimmed on loading.
  EXPECT_TRUE(m.LoadIdentification);
  EXPECT_EQ(m.Identification, "123");
  EXPECT_EQ(m.Compositions[3], "Geração  - Consumo (perdas)");
  EXPECT_EQ(m.Composition, 3);
  EXPECT_FALSE(m.XmlPropagate);
}

TEST(ExportationAdvancedModel, PlugInsListedWithoutTheirExtension) {
  // Both listing orders must give the same entries, since a folder may be read in either. The text
  // file is left out, and the extension is matched whatever its case.
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{"leia-me.txt", "ENVIO.VXP"}, std::vector<std::string>{"ENVIO.VXP", "leia-me.txt"}}) {
    ExportationAdvancedModel m;
    m.Load(6, 0, Fields("False,False,,False,,,,", ExportFormat::PlugIn), files);
    // Entry 0 is empty and means no plug-in, so the first file found is entry 1.
    EXPECT_EQ(m.PlugInEntries, (std::vector<std::string>{"", "ENVIO"}));
    EXPECT_EQ(m.PlugIn, 0);
    m.PlugIn = 1;
    // The entry is shown without its extension, but the file name is saved exactly as found,
    // capitals included.
    EXPECT_EQ(m.Save()[5], "ENVIO.VXP");
  }
  // A plug-in gone from the folder leaves the empty entry: saving empties the field.
  ExportationAdvancedModel m;
  m.Load(6, 0, Fields("False,False,,False,,velho.vxp, -a ,3", ExportFormat::PlugIn), {"novo.vxp"});
  // velho.vxp is not among the files given, so the selection drops to the empty entry; the other
  // fields of the plug-in are still loaded.
  EXPECT_EQ(m.PlugIn, 0);
  EXPECT_EQ(m.Arguments, "-a");
  EXPECT_EQ(m.Execution, 3);
  const std::vector<std::string> saved = m.Save();
  EXPECT_EQ(saved[5], "");
  EXPECT_EQ(saved[6], "-a");
  EXPECT_EQ(saved[7], "3");
}

TEST(ExportationAdvancedModel, BoxesRefuseWhatWouldShiftTheFields) {
  ExportationAdvancedModel m;
  m.Load(3, 50, Fields("", ExportFormat::CCEETxt));
  // The first argument is the number of the field the text is meant for. Settings are stored as
  // one string joined by commas, so a comma inside a text would push the later fields one place
  // on; spaces do no harm.
  EXPECT_TRUE(m.Accepts(5, "AG01"));
  EXPECT_FALSE(m.Accepts(5, "A,B"));
  EXPECT_FALSE(m.Accepts(7, "tipo, novo"));
  EXPECT_TRUE(m.Accepts(7, "unidade geradora"));
  ExportationAdvancedModel plugin;
  plugin.Load(6, 0, Fields("", ExportFormat::PlugIn));
  EXPECT_FALSE(plugin.Accepts(6, "-a,-b"));
  EXPECT_TRUE(plugin.Accepts(6, "-a -b"));
}

// ---- the settings dialog's rules

struct SummaryCase {
  std::int32_t type;
  ExportFormat format;
  std::string value;
  std::vector<std::string> lines;
};

TEST(ExportationSummary, LinesByFormat) {
  // Channel box k stands for channels 3k + 1 to 3k + 3, so "0000101" has boxes 0 and 2 and lists
  // 01 to 03 and 07 to 09. A line holds four groups; the fifth goes to a second line, and the
  // first then ends in a comma and a space. For a plug-in, execution 2 reads "semanal", while 9
  // lies outside the list and leaves its text empty.
  const SummaryCase cases[] = {
      {50, ExportFormat::NBR14522Publico, "False,False,,False,,1111111", {"Exportar todos os canais"}},
      {50,
       ExportFormat::NBR14522FK7,
       "False,False,,False,,0000101",
       {"Exportar canais :  {01, 02, 03},  {07, 08, 09}"}},
      {50,
       ExportFormat::NBR14522Publico,
       "False,False,,False,,0011111",
       {"Exportar canais :  {01, 02, 03},  {04, 05, 06},  {07, 08, 09},  {10, 11, 12}, ", "{13, 14, 15}"}},
      {50, ExportFormat::NBR14522Publico, "", {"Não exportar nenhum canal"}},
      {0,
       ExportFormat::PlugIn,
       "False,False,,False,,abcdefgh.vxp,-x,2",
       {"Plug-in : abcdefgh", "Argumentos adicionais : -x", "Execução : semanal"}},
      {0, ExportFormat::PlugIn, "False,False,,False,,abc,,9", {"Plug-in : abc", "Argumentos adicionais : ", "Execução : "}},
      {50,
       ExportFormat::CCEEXml,
       "False,False,,False,,True,00000000000000,3,True",
       {"Carregar identificação do medidor", "Identificação do medidor : 00000000000000",
        "Composição da Energia Ativa : Consumo - Geração", "Propagar valores residuais"}},
      {70,
       ExportFormat::CCEEXml,
       "False,False,,False,,False,X,3,False",
       {"Identificação do medidor : X", "Composição da Energia Ativa : Geração - Consumo (perdas)"}},
      {200,
       ExportFormat::CCEETxt,
       "False,False,,False,,0000,0000,unidade geradora,7,True",
       {"Código do Agente : 0000", "Código do Ativo : 0000", "Tipo do Ativo : unidade geradora",
        "Composição da Energia Ativa : Geração - Consumo (perdas)", "Propagar valores residuais"}},
      {50,
       ExportFormat::CCEETxt,
       "False,False,,False,,0000,0000,unidade geradora,7,False",
       {"Código do Agente : 0000", "Código do Ativo : 0000", "Tipo do Ativo : unidade geradora",
        "Composição da Energia Ativa : Consumo"}},
      {0, ExportFormat::XLS, "True,False,,False,", {}},
  };
  for (const SummaryCase& c : cases) {
    const std::vector<ExportationSummaryLine> lines =
        ExportationSummary(c.type, c.format, Fields(c.value, c.format));
    EXPECT_EQ(Texts(lines), c.lines) << c.value;
  }
  // The shared fields may be empty, as the summary needs just the mask here.
  const auto two = ExportationSummary(50, ExportFormat::NBR14522Publico, Fields(",,,,,0011111", ExportFormat::NBR14522Publico));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(two[0].Bullet);
  EXPECT_FALSE(two[1].Bullet);
  // The second line continues the first, so it has no bullet and is indented by the width of this
  // caption, which lines its groups up with those above.
  EXPECT_EQ(two[1].IndentAfter, "Exportar canais :  ");
}

class ExportationDialogModelTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Ends in a slash because folder names are appended to it directly. The folder itself is not
  // created here.
  std::string exportFolder_ = (dir_.path() / "Exportados").string() + "/";
};

TEST_F(ExportationDialogModelTest, NodesByUnitType) {
  struct Case {
    std::int32_t type;
    std::vector<std::string> nodes;
  } const cases[] = {
      {0, {"Formato XLS", "Formato TXT", "Plug-in de exportação"}},
      {50,
       {"Formato NBR 14522 - Público", "Formato NBR 14522 - FK7", "Formato CCEE - XML", "Formato CCEE - TXT",
        "Formato XLS", "Formato TXT"}},
      {200, {"Formato CCEE - XML", "Formato CCEE - TXT", "Formato XLS", "Formato TXT"}},
  };
  for (const Case& c : cases) {
    ExportationSettingsDialogModel m;
    // An empty settings list is accepted: the nodes come from the unit type alone, and the first
    // format is selected at once.
    m.Setup("00001234", c.type, {}, exportFolder_);
    std::vector<std::string> texts;
    for (const auto& n : m.Nodes()) texts.push_back(n.Text);
    EXPECT_EQ(texts, c.nodes) << c.type;
    EXPECT_EQ(m.CurrentFormatIndex(), 0);
  }
}

TEST_F(ExportationDialogModelTest, BoxesLinksAndSaving) {
  ExportationSettingsDialogModel m;
  const fs::path copy = dir_.path() / "cópia";
  fs::create_directories(copy);
  m.Setup("005678-1", 0,
          {"True,True," + copy.string() + "/,True, a@b ", "False,False,/nada/,False,,surplus", "x"}, exportFolder_);
  // Boxes 0, 1 and 2 stand for fields 0, 1 and 3; field 2 between them is the copy folder. That is
  // why clearing box 2 below changes the fourth field of the string.
  EXPECT_TRUE(m.Box(0));
  EXPECT_TRUE(m.Box(1));
  EXPECT_TRUE(m.Box(2));
  EXPECT_EQ(m.FormatFolder(), exportFolder_ + "Vexor 005678-1/XLS/");
  EXPECT_TRUE(m.CopyFolderExists());
  m.SetBox(2, false);
  // Moving to another node stores the fields of the node being left, so the edit reaches Settings
  // without a call to Save.
  m.Click(1);
  // The format left is saved, trimmed; the one shown has lost its surplus only once saved.
  EXPECT_EQ(m.Settings()[0], "True,True," + copy.string() + "/,False,a@b");
  EXPECT_EQ(m.FormatFolder(), exportFolder_ + "Vexor 005678-1/TXT/");
  EXPECT_FALSE(m.CopyFolderExists());
  EXPECT_EQ(m.CopyFolder(), "/nada/");
  // The root keeps the last format's fields.
  m.Click(-1);
  EXPECT_EQ(m.CurrentFormatIndex(), 1);
  EXPECT_EQ(m.AdvancedPanel(), -1);
  EXPECT_EQ(m.Settings()[1], "False,False,/nada/,False,");
  // Never visited: unchanged.
  EXPECT_EQ(m.Settings()[2], "x");
}

TEST_F(ExportationDialogModelTest, ACopyFolderWithACommaIsRefused) {
  ExportationSettingsDialogModel m;
  m.Setup("005678-1", 0, {"False,False,,False,", "", ""}, exportFolder_);
  // A returned text is the reason for the refusal, and no value means that the folder was taken.
  // The copy folder is a field of the comma-joined string, so a comma in its path would split it
  // in two. A refusal leaves the old folder in place.
  const std::optional<std::string> refused = m.ChooseCopyFolder("/tmp/a,b");
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, kCopyFolderRefused);
  EXPECT_EQ(m.CopyFolder(), "");
  EXPECT_FALSE(m.ChooseCopyFolder("/tmp/ab"));
  EXPECT_EQ(m.CopyFolder(), "/tmp/ab/");
  // No node was left since the folder was chosen, so Save has to store the fields of the format on
  // show.
  m.Save();
  EXPECT_EQ(m.Settings()[0], "False,False,/tmp/ab/,False,");
}

TEST_F(ExportationDialogModelTest, LinksMakeTheirFolderOnlyInsideTheExportFolder) {
  ExportationSettingsDialogModel m;
  const fs::path copy = dir_.path() / "outra" / "cópia";
  m.Setup("005678-1", 0, {"False,True," + copy.string() + "/,False,", "", ""}, exportFolder_);
  // Asking for the folder also creates it, parents included. Link 1 does the same for the copy
  // folder, and an index with no link gives no value.
  EXPECT_EQ(m.FolderToOpen(0), exportFolder_ + "Vexor 005678-1/XLS/");
  EXPECT_TRUE(fs::is_directory(exportFolder_ + "Vexor 005678-1/XLS/"));
  EXPECT_EQ(m.FolderToOpen(1), copy.string() + "/");
  EXPECT_TRUE(fs::is_directory(copy));
  EXPECT_FALSE(m.FolderToOpen(2));
  // A unit folder that is a link to elsewhere gets nothing made through it.
  const fs::path elsewhere = dir_.path() / "fora";
  fs::create_directories(elsewhere);
  // The link takes the place of the unit folder. Its parent exists by now because FolderToOpen(0)
  // made it above; run first, this line would fail. Following the link would make XLS inside the
  // other folder.
  fs::create_symlink(elsewhere, exportFolder_ + "Vexor 005679-1");
  ExportationSettingsDialogModel linked;
  linked.Setup("005679-1", 0, {"", "", ""}, exportFolder_);
  EXPECT_FALSE(linked.FolderToOpen(0));
  EXPECT_FALSE(fs::exists(elsewhere / "XLS"));
}

TEST_F(ExportationDialogModelTest, AdvancedFieldsTaken) {
  ExportationSettingsDialogModel m;
  m.Setup("00001234", 50, NewExportationStrings(50), exportFolder_);
  m.Click(3);
  EXPECT_EQ(m.AdvancedPanel(), 3);
  std::vector<std::string> f = m.CurrentFields();
  f[5] = "AG";
  // TakeAdvanced stores its fields in Settings at once, without Click or Save. Here field 5 alone
  // was changed, so the rest are still the values of a new string.
  m.TakeAdvanced(f);
  EXPECT_EQ(m.Settings()[3], "False,False,,False,,AG,0000,unidade geradora,1,True");
  EXPECT_EQ(Texts(m.Summary())[0], "Código do Agente : AG");
}

// ---- the widgets

class ExportationDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ready);
    // Replaces the folder window with a function that notes the title and gives a prepared answer,
    // since a real one would wait for a user. It captures the fixture, so TearDown has to take it
    // out again before the fixture is gone.
    SetFolderBrowserPresenter([this](QWidget*, const FolderBrowseRequest& r) -> std::optional<std::string> {
      browsed_.push_back(r.Title);
      return browseAnswer_;
    });
  }
  void TearDown() override { SetFolderBrowserPresenter({}); }

  // Hands over Id, type, settings and opener before ShowForm, which builds the page from them. The
  // dialog keeps pointers into the fixture through boxes_ and the opener, so it must be destroyed
  // first; the tests hold it in a local for that.
  std::unique_ptr<frmSetupUnits_Exportation> Open(std::int32_t type, const std::string& id,
                                                  std::vector<std::string> settings) {
    auto d = std::make_unique<frmSetupUnits_Exportation>(&boxes_);
    d->UnitId(id);
    d->UnitType(type);
    d->ExportationSettings(std::move(settings));
    d->FolderOpener([this](const std::string& f) {
      opened_.push_back(f);
      return desktopOpens_;
    });
    d->ShowForm(nullptr);
    return d;
  }

  test::TempDir dir_;
  // Depends on dir_, which therefore stands above it. It puts the program's folders inside the
  // temporary one, so ExportFolder and PluginFolder do not touch the user's own.
  test::DataHome home_{dir_.path()};
  test::RecordedBoxes boxes_;
  std::vector<std::string> browsed_;
  std::optional<std::string> browseAnswer_;
  std::vector<std::string> opened_;
  // Whether the desktop has a program that opens a folder.
  bool desktopOpens_ = true;
};

TEST_F(ExportationDialogTest, LayoutAndFirstFormat) {
  auto d = Open(50, "00001234", NewExportationStrings(50));
  QTreeWidgetItem* root = d->tvwGeneral()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0), QStringLiteral("Arquivos exportáveis"));
  EXPECT_EQ(root->childCount(), 6);
  EXPECT_EQ(d->tvwGeneral()->currentItem(), root->child(0));
  EXPECT_EQ(d->lblGeneral(0)->text(), QStringLiteral("Arquivos no formato NBR 14522 - Público"));
  EXPECT_TRUE(d->picPanel(1)->isVisible());
  EXPECT_EQ(d->tvwGeneral()->geometry(), QRect(16, 21, 258, 411));
  EXPECT_EQ(d->cmdGeneral(0)->geometry(), QRect(636, 460, 61, 25));
  EXPECT_EQ(d->cmdGeneral(5)->text(), QStringLiteral("&Avançado"));
  EXPECT_EQ(d->chkGeneral(1)->geometry().topLeft(), QPoint(8, 62));
  EXPECT_FALSE(d->cmdGeneral(2)->isEnabled());
  EXPECT_EQ(Texts(d->picOptions()->Lines()), std::vector<std::string>{"Exportar todos os canais"});
  // The link shows the end of a long folder within 4500 twips.
  const std::string folder = d->Model().FormatFolder();
  EXPECT_EQ(folder, ExportFolder() + "Medidor 00001234/NBR14522-Público/");
  // The limit of 4500 twips is 300 pixels at 15 twips each.
  EXPECT_LE(d->Link(0)->width(), 300);
  const std::string caption = d->Link(0)->Caption();
  // A shortened caption is " ... " and the end of the path. The mark is five characters long, so
  // what follows it must equal the same number of last characters of the folder.
  EXPECT_TRUE(caption == folder || (caption.rfind(" ... ", 0) == 0 &&
                                    folder.compare(folder.size() - (caption.size() - 5), std::string::npos,
                                                   caption.substr(5)) == 0))
      << caption;
  // The root hides the format panel.
  d->SelectNode(-1);
  EXPECT_FALSE(d->picPanel(1)->isVisible());
}

TEST_F(ExportationDialogTest, SaveHandsBackTheStrings) {
  auto d = Open(0, "005678-1", {"False,False,,False,", "False,False,,False,", "False,False,,False,,,,"});
  // Unload carries one argument: true when the dialog closes with its settings saved, false when
  // it is cancelled.
  QSignalSpy unload(d.get(), &frmSetupUnits_Exportation::Unload);
  d->SelectNode(2);
  d->chkGeneral(0)->click();
  // Link 0 creates the plug-in folder and opens it.
  QTest::mouseClick(d->Link(0), Qt::LeftButton);
  const std::string plugin = ExportFolder() + "Vexor 005678-1/Plug-in/";
  EXPECT_TRUE(fs::is_directory(plugin));
  EXPECT_EQ(opened_, std::vector<std::string>{plugin});
  // A folder that opens brings up no message; the failure below has to bring up exactly one.
  EXPECT_TRUE(boxes_.shown.empty());
  // With no program to open it, the user is told where the folder is.
  desktopOpens_ = false;
  QTest::mouseClick(d->Link(0), Qt::LeftButton);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].Prompt, "Nenhum programa deste computador abriu a pasta. Ela está em \"" + plugin + "\".");
  d->cmdGeneral(0)->click();
  ASSERT_EQ(unload.count(), 1);
  EXPECT_TRUE(unload.at(0).at(0).toBool());
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->ExportationSettings(),
            (std::vector<std::string>{"False,False,,False,", "False,False,,False,", "True,False,,False,,,,"}));
}

// The registrar writes nothing in XLS or TXT: those pages say so and take no
// setting; its plug-in page and a meter's formats with a writer take them.
TEST_F(ExportationDialogTest, AFormatTheTypeNeverWritesSaysSoAndTakesNothing) {
  struct Case {
    std::int32_t type;
    const char* id;
    int node;
    bool written;
  };
  // The first two types of case share the dialog but not the outcome: type 0 has a writer for node
  // 2 alone, type 50 has one for node 0, and type 62 has none there although the node is listed.
  const Case cases[] = {{0, "005678-1", 0, false}, {0, "005678-1", 1, false}, {0, "005678-1", 2, true},
                        {50, "00001234", 0, true},  {62, "00001234", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.node));
    auto d = Open(c.type, c.id, NewExportationStrings(c.type));
    d->SelectNode(c.node);
    EXPECT_EQ(d->NoWriterNotice()->isVisible(), !c.written);
    if (!c.written) {
      EXPECT_TRUE(d->NoWriterNotice()->text().startsWith(QStringLiteral("Este tipo de unidade não exporta dados")));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->chkGeneral(i)->isEnabled(), c.written) << i;
    EXPECT_EQ(d->cmdGeneral(5)->isEnabled(), c.written);
    const bool ticked = d->Model().Box(0);
    d->chkGeneral(0)->click();
    // A click on a disabled box changes nothing, so the model's value turns exactly when the
    // format has a writer. Comparing with the value before keeps the check independent of the
    // initial tick.
    EXPECT_EQ(d->Model().Box(0) != ticked, c.written);
    if (!c.written) test::WindowShot(*d, "exportation-no-writer");
  }
}

TEST_F(ExportationDialogTest, BrowsedFolderWithACommaIsRefusedWithAMessage) {
  auto d = Open(0, "005678-1", {"False,False,,False,", "", "False,False,,False,,,,"});
  d->SelectNode(2);
  // The answer must be set before the button is clicked, as the presenter returns it during the
  // click.
  browseAnswer_ = "/tmp/um,dois";
  d->cmdGeneral(3)->click();
  EXPECT_EQ(browsed_, std::vector<std::string>{"Salvar cópia na pasta"});
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].Prompt, kCopyFolderRefused);
  EXPECT_EQ(d->Model().CopyFolder(), "");
  const fs::path ok = dir_.path() / "copia";
  fs::create_directories(ok);
  browseAnswer_ = ok.string();
  d->cmdGeneral(3)->click();
  EXPECT_EQ(d->Link(1)->Caption().empty(), false);
  d->cmdGeneral(0)->click();
  // The accepted path is stored with a slash added at its end, and the other fields stay as they
  // were given.
  EXPECT_EQ(d->ExportationSettings()[2], "False,False," + ok.string() + "/,False,,,,");
}

TEST_F(ExportationDialogTest, AdvancedSavedThenCancelledChangesNothing) {
  const std::vector<std::string> stored = NewExportationStrings(50);
  auto d = Open(50, "00001234", stored);
  QSignalSpy unload(d.get(), &frmSetupUnits_Exportation::Unload);
  d->cmdGeneral(5)->click();
  frmSetupUnits_Exportation_Advanced* advanced = d->Advanced();
  ASSERT_NE(advanced, nullptr);
  // The owner is disabled while the advanced dialog is open, which blocks changes to the fields
  // being edited. The advanced dialog itself has to stay enabled.
  EXPECT_FALSE(d->isEnabled());
  EXPECT_TRUE(advanced->isEnabled());
  EXPECT_TRUE(advanced->picPanel(0)->isVisible());
  // A new string has the seven groups ticked, so this click clears the last one, channels 19 to
  // 21. The summary then lists six groups on two lines.
  advanced->chkChannel(0, 6)->click();
  advanced->cmdGeneral(0)->click();
  EXPECT_TRUE(d->isEnabled());
  // The owner gives up the advanced dialog when it closes, so the pointer taken above is not used
  // after this.
  EXPECT_EQ(d->Advanced(), nullptr);
  EXPECT_EQ(Texts(d->picOptions()->Lines()),
            (std::vector<std::string>{"Exportar canais :  {01, 02, 03},  {04, 05, 06},  {07, 08, 09},  {10, 11, 12}, ",
                                      "{13, 14, 15},  {16, 17, 18}"}));
  d->cmdGeneral(1)->click();
  ASSERT_EQ(unload.count(), 1);
  // The advanced dialog was saved, but into the owner's working copy. Cancelling the owner reports
  // false, which tells the caller not to take the settings.
  EXPECT_FALSE(unload.at(0).at(0).toBool());
}

TEST_F(ExportationDialogTest, AdvancedPanelsLoadAndRefuseCommas) {
  // The files must be on disk before the dialog is shown, because the list is filled from this
  // folder. One of them is no plug-in and must not appear.
  const fs::path plugins = PluginFolder();
  std::ofstream(plugins / "leia-me.txt") << "x";
  std::ofstream(plugins / "ENVIO.VXP") << "x";
  frmSetupUnits_Exportation_Advanced a;
  a.UnitType(0);
  a.ExportationSettings(ReadExportationFields("False,False,,False,,,,", ExportFormat::PlugIn));
  QSignalSpy unload(&a, &frmSetupUnits_Exportation_Advanced::Unload);
  a.ShowForm(6, nullptr);
  EXPECT_TRUE(a.picPanel(6)->isVisible());
  EXPECT_FALSE(a.picPanel(0)->isVisible());
  ASSERT_EQ(a.cboPanel6(0)->count(), 2);
  EXPECT_EQ(a.cboPanel6(0)->itemText(1), QStringLiteral("ENVIO"));
  EXPECT_EQ(a.cboPanel6(1)->count(), 7);
  EXPECT_EQ(a.cmdGeneral(1)->geometry(), QRect(360, 226, 61, 25));
  a.cboPanel6(0)->setCurrentIndex(1);
  a.txtPanel6()->setFocus();
  // The keys arrive one by one: the comma is refused and the rest goes in, so the typed text loses
  // just that character.
  QTest::keyClicks(a.txtPanel6(), "-a,-b");
  EXPECT_EQ(a.txtPanel6()->text(), QStringLiteral("-a-b"));
  a.cmdGeneral(0)->click();
  ASSERT_EQ(unload.count(), 1);
  EXPECT_TRUE(unload.at(0).at(0).toBool());
  // The empty execution field was read as entry 0 and is written back as "0", so a saved string
  // has a number there.
  EXPECT_EQ(a.ExportationSettings(),
            (std::vector<std::string>{"False", "False", "", "False", "", "ENVIO.VXP", "-a-b", "0"}));
}

TEST_F(ExportationDialogTest, AdvancedCancelKeepsTheOwnersFields) {
  const std::vector<std::string> fields = ReadExportationFields(NewExportationString(ExportFormat::CCEETxt),
                                                                ExportFormat::CCEETxt);
  frmSetupUnits_Exportation_Advanced a;
  a.UnitType(50);
  a.ExportationSettings(fields);
  QSignalSpy unload(&a, &frmSetupUnits_Exportation_Advanced::Unload);
  a.ShowForm(3, nullptr);
  EXPECT_EQ(a.cboPanel3()->count(), 4);
  EXPECT_EQ(a.cboPanel3()->currentIndex(), 1);
  EXPECT_EQ(a.txtPanel3(0)->maxLength(), 6);
  a.txtPanel3(0)->setText(QStringLiteral("XY"));
  // Escape cancels like the button: Unload reports false and the edited "XY" is dropped, so the
  // fields read afterwards are those handed in.
  QTest::keyClick(&a, Qt::Key_Escape);
  ASSERT_EQ(unload.count(), 1);
  EXPECT_FALSE(unload.at(0).at(0).toBool());
  EXPECT_EQ(a.ExportationSettings(), fields);
}

}  // namespace
}  // namespace vexor
