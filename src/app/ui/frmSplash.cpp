/*
 * Runs the program's start as a sequence of steps behind an animated splash window. ShowForm lists
 * the steps, each with the frame it waits for, and stays in an event loop of its own until Finish
 * ends it. The timer's Tick advances the frame and lets RunReadySteps run what is due. The order
 * matters: settings need the data folder, and menus and connections come after the databases.
 * lastRunClean_ passes between the steps and decides how thoroughly the databases are checked. A
 * non-zero QuitState ends the sequence before the next step.
 */
#include "app/ui/frmSplash.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "app/load/AppSettingsLoad.h"
#include "app/load/UnitCheckMemo.h"
#include "app/shell/ProgramValues.h"
#include "app/shell/SingleInstance.h"
#include "app/ui/MdiFrmMain.h"
#include "app/ui/WindowText.h"
#include "common/AppInfo.h"
#include "common/AppSettings.h"
#include "common/ProgramSwitches.h"
#include "platform/ProgramIcons.h"
#include "platform/SystemFolders.h"
#include "platform/SystemLocale.h"
#include "platform/TextMeasure.h"
#include "platform/moduleFileIO.h"

namespace vexor {

namespace {
const QColor kGreen(0, 0x80, 0);

}  // namespace

frmSplash::frmSplash(MdiFrmMain& main, frmLoadSettings& loader, std::string programFolder)
    : QWidget(&main, Qt::Tool | Qt::FramelessWindowHint),
      main_(main),
      loader_(loader),
      programFolder_(std::move(programFolder)) {
  setFixedSize(kWidth, kHeight);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
  // 40 ms a frame, so the forty frames of one turn take about 1.6 s.
  tmrLogo_.setInterval(40);
  connect(&tmrLogo_, &QTimer::timeout, this, &frmSplash::Tick);
  tmrLogo_.start();
}

frmSplash::~frmSplash() = default;

// The returned function keeps a pointer to this window and must not be called after the window is
// gone.
DatabaseProgress frmSplash::Progress() {
  return [this](const std::string& line) { DrawProgressText(QString::fromStdString(line)); };
}

// repaint draws at once, where update would wait for the event loop that a running step is holding
// up.
void frmSplash::DrawProgressText(const QString& text) {
  info_ = text;
  repaint();
}

// Looks for a picture named "Logo", without extension, in the program's folder. If it is missing,
// unreadable or refused by LogoFits, userLogo_ stays null and paintEvent writes the program's
// title instead.
void frmSplash::ShowSplashLabels() {
  QString folder = QString::fromStdString(programFolder_);
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const QString path = folder + QStringLiteral("Logo");
  if (!QFileInfo::exists(path)) return;
  QImageReader reader(path);
  QImage image = reader.read();
  if (!image.isNull() && LogoFits(image.width(), image.height())) userLogo_ = image;
}

// Hides the splash first so that it does not cover the message. QuitState is set once the message
// returns; the calling step then only has to return, as RunReadySteps finds the value and
// finishes.
void frmSplash::Fatal(const std::string& text) {
  hide();
  main_.Presenter().Show({text, MsgBoxStyle::Critical, std::string(kAppTitle)});
  QuitState = 2;
}

void frmSplash::ShowForm() {
  const std::string title(kAppTitle);
  // The first number is the frame to wait for, 0 meaning at once. Frames wrap from 40 to 1, so the
  // step for frame 1 comes 11 ticks, about 440 ms, after the one for frame 30, and the last
  // follows 9 ticks later.
  steps_ = {
      {0,
       [this, title] {
         const UpdateReport report = ReportAutoUpdate();
         if (report.Shown) main_.Presenter().Show({report.Text, report.Ok ? 0 : MsgBoxStyle::Critical, title});
         ShowSplashLabels();
         show();
         repaint();
         DrawProgressText(QStringLiteral("Inicializando ..."));
         SetProgramConstants();
         SetCurrentLocale(LocaleFromSystem());
         ReadLocaleFormats(CurrentLocale());
         // Asked before SetShutDownOk(false) below, which writes this run's own state.
         lastRunClean_ = CheckVersionAndShutDown();
         SetShutDownOk(false);
       }},
      {10,
       [this] {
         if (!InitializeSystemFolders(programFolder_, CountInstances(OwnProgramFileName()), SoleCopyOnDataFolder)) {
           std::string folder = DataRootFor(programFolder_);
           Fatal(
               "Não foi possível inicializar as pastas do Sistema.\r\nPor favor, verifique se o usuário atual possui "
               "privilégios de acesso total às pastas do Sistema em \"" +
               folder + "\".\r\n\r\nO Sistema será encerrado.");
           return;
         }
         // Asked whatever the user's value says: the folder's mark is made for this run either way.
         lastRunClean_ = BeginRunOnDataFolder(DataFolder()) && lastRunClean_;
         ArmKeptUnitChecks(DataFolder() + kKeptChecksFileName, lastRunClean_);
         AppSettingsHooks hooks;
         hooks.SetupSystemMenu = [this](bool normal) { main_.AddHideToSystemMenu(normal); };
         LoadAppSettings(hooks);
         // The unit files of an ordinary start are checked while the
         // animation waits for its frame; a full check keeps its own.
         if (lastRunClean_) (void)loader_.BeginLoadDatabases(false, Progress());
       }},
      {30,
       [this, title] {
         bool logUpdated = false;
         // A full check is asked for unless both the user's value and the data folder's mark told
         // of a clean last run.
         const bool ok = loader_.LoadDatabases(!lastRunClean_, Progress(), logUpdated);
         // A quit meanwhile ended the load: no failure to tell.
         if (!ok && QuitState != 0) return;
         if (!ok) {
           Fatal(
               "Não foi possível carregar os bancos de dados do Sistema.\r\nPor favor, verifique se o usuário atual "
               "possui privilégios de acesso total aos bancos de dados do Sistema em \"" +
               DataFolder() + "\".\r\n\r\nO Sistema será encerrado.");
           return;
         }
         // Asked through the main window's queue, shown once the connections
         // of the units that loaded run: a station that restarts alone polls
         // before anyone answers.
         if (logUpdated) {
           // An empty report still gets a general text, and is then added as a warning whatever
           // ReportWarns says.
           const std::string report = LoadReportText(loader_.RepairedWithLoss(), loader_.RestoreNotes(),
                                                     loader_.RefusedFiles(), loader_.MadeAgain());
           main_.LoadReportAdd(report.empty() ? "Erro ao carregar os bancos de dados do Sistema." : report,
                               report.empty() || loader_.ReportWarns(), loader_.ReportShown());
         }
         loader_.LoadMenus(main_);
         main_.UpdateToolbarButtons();
         // Shown once and complete: with its menus, at its full size.
         if (!HiddenMode) main_.ShowMaximizedAtOnce();
       }},
      {1, [this] { DrawProgressText(QStringLiteral("Inicializando conexões ...")); }},
      {10,
       [this] {
         hide();
         // The main window is enabled only after this call, so the user cannot work in it before
         // the connections are set up.
         main_.ConnectionsInitialize();
         main_.setEnabled(true);
         main_.MsgBoxEnable();
       }},
  };
  next_ = 0;
  done_ = false;
  QEventLoop loop;
  quit_ = [&loop] { loop.quit(); };
  RunReadySteps();
  // The first steps may already have ended the sequence. A quit sent before exec has no effect, so
  // entering the loop then would wait for an end that has passed.
  if (!done_) loop.exec();
  // quit_ refers to the local loop and must not outlive it.
  quit_ = nullptr;
  tmrLogo_.stop();
  hide();
}

// Frames run from 1 to kFrames. A step may let events through, for instance during a message box;
// the animation then goes on, but running_ keeps the same step from being started again, as next_
// moves on only after it returns.
void frmSplash::Tick() {
  frame_ = frame_ >= kFrames ? 1 : frame_ + 1;
  update();
  if (!running_) RunReadySteps();
}

void frmSplash::RunReadySteps() {
  running_ = true;
  while (!done_) {
    // A quit meanwhile (the tray, the updater, a signal) ends the sequence.
    if (QuitState != 0 || next_ >= steps_.size()) {
      Finish();
      break;
    }
    const Step& step = steps_[next_];
    // The frame must match exactly; a step that misses its frame waits for the next turn.
    if (step.waitFrame != 0 && step.waitFrame != frame_) break;
    step.run();
    if (OnStep) OnStep(static_cast<int>(next_));
    ++next_;
  }
  running_ = false;
}

void frmSplash::Finish() {
  done_ = true;
  if (quit_) quit_();
}

// frame_ counts from 1 and the icon's pictures from 0, hence the shift by one: frame 1 draws
// picture 0.
void frmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(DesignFont("Verdana", 8.25));
  p.setPen(kGreen);
  p.drawText(QRect(0, 40, 370, 20), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Compilação  ") + Q(kVersionText));
  p.setFont(DesignFont("Verdana", 20, true));
  p.drawText(QRect(24, 200, 110, 63), Qt::AlignCenter, QStringLiteral("Vexor"));
  // The program's mark, its bright arc turning once in the forty frames.
  p.drawPixmap(147, 207, ProgramIconPixmap(48, (frame_ + kProgramIconFrames - 1) % kProgramIconFrames));
  if (!userLogo_.isNull()) {
    // The picture is scaled to fill this box, whatever its own size.
    p.drawImage(QRect(216, 50, 160, 80), userLogo_);
  } else {
    p.setFont(DesignFont("Verdana", 22));
    p.drawText(QRect(216, 50, 160, 80), Qt::AlignCenter, Q(kAppTitle));
  }
  p.setFont(DesignFont("Verdana", 6.75));
  p.drawText(QRect(216, 228, 260, 16), Qt::AlignLeft, QStringLiteral("© Vexor. Todos os direitos reservados."));
  const QRect bar(16, 264, 400, 16);
  p.fillRect(bar, Qt::white);
  p.setPen(Qt::gray);
  // Back to the window's own font; the painter still holds the small one of the line above.
  QFont infoFont = font();
  p.setFont(infoFont);
  p.drawText(bar, Qt::AlignLeft | Qt::AlignVCenter, info_);
}

}  // namespace vexor
