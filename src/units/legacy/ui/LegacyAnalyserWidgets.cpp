// Widgets the analysers' windows share.
#include "units/legacy/ui/LegacyAnalyserWidgets.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/DaySerial.h"
#include "platform/TextMeasure.h"
#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor {

namespace {

// Positions stay in twips up to this point, so design figures can be added and compared before the
// conversion rounds them to whole pixels.
constexpr int Px(int twips) { return TwipsToPixels(twips); }

}  // namespace

// The font is set before adjustSize, because the label takes its size from the text in that font.
// The parent owns the label.
QLabel* LegacyCaptionLabel(QWidget* parent, const char* text, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setFont(DesignFont("MS Sans Serif", 8.25));
  l->setStyleSheet(QStringLiteral("background: transparent;"));
  l->move(Px(x), Px(y));
  l->adjustSize();
  return l;
}

// Unlike a caption, the box has a fixed width and a height of 195 twips, so a later text does not
// move or resize it. Right alignment keeps the ends of the figures in line down a column.
QLabel* LegacyValueLabel(QWidget* parent, const char* text, int x, int y, int width, bool left) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setFont(DesignFont("MS Sans Serif", 8.25));
  l->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0); background: transparent;"));
  l->setAlignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
  l->setGeometry(Px(x), Px(y), Px(width), Px(195));
  return l;
}

// The style names QGroupBox as its selector, so the white ground is not passed on to the labels
// placed inside. Children are positioned relative to the frame, not to the screen.
QGroupBox* LegacyFrame(QWidget* parent, const char* caption, int x, int y, int w, int h) {
  auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
  QFont font = DesignFont("MS Sans Serif", 8.25);
  font.setBold(true);
  f->setFont(font);
  f->setStyleSheet(QStringLiteral("QGroupBox { background: white; }"));
  f->setGeometry(Px(x), Px(y), Px(w), Px(h));
  return f;
}

// Date and time come from one reading of the local clock, so a call at midnight cannot pair the
// old day with the new time. Milliseconds are dropped.
double LegacySystemNow() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return DateTimeSerial(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// The caller must supply at least as many designs as captions, one more label slot than captions
// for the stamp, and no more than 20 captions, as the column table has five columns of four rows.
// None of this is checked here.
void BuildLegacyPresentValues(QWidget* screen, std::span<const char* const> captions,
                              std::span<const char* const> designs, std::span<QLabel*> labels) {
  QGroupBox* frame = LegacyFrame(screen, "  Medições instantâneas  ", 180, 120, 8895, 1875);
  // Per column: the caption's x, the value's x and the value's width.
  static constexpr int kColumns[5][3] = {
      {180, 480, 900}, {1980, 2220, 900}, {3660, 3840, 900}, {5280, 5580, 1200}, {7260, 7740, 900}};
  static constexpr int kRows[4] = {360, 600, 840, 1080};
  for (std::size_t n = 0; n < captions.size(); ++n) {
    // Captions fill a column downwards before the next one starts: n = 5 gives column 1, row 1, so
    // its caption stands at 1980, 600 and its value at 2220, 600.
    const std::size_t col = n / 4, row = n % 4;
    LegacyCaptionLabel(frame, captions[n], kColumns[col][0], kRows[row]);
    labels[n] = LegacyValueLabel(frame, designs[n], kColumns[col][1], kRows[row], kColumns[col][2]);
  }
  LegacyCaptionLabel(frame, "Data", 180, 1500);
  // The stamp takes the slot after the last value and is left-aligned, since it is a text and not
  // a figure.
  labels[captions.size()] = LegacyValueLabel(frame, "<data>", 660, 1500, 8010, true);
  // The bound includes captions.size(), so that the stamp is named too: with 17 captions the names
  // run from "lblValNow0" to "lblValNow17".
  for (std::size_t n = 0; n <= captions.size(); ++n) labels[n]->setObjectName(QStringLiteral("lblValNow%1").arg(n));
}

// The heights come from the rows themselves, so a caller can leave gaps between groups. The labels
// span needs at least as many slots as there are rows.
void BuildLegacySummaryRows(QGroupBox* frame, std::span<const LegacySummaryRow> rows, std::span<QLabel*> labels) {
  for (std::size_t n = 0; n < rows.size(); ++n) {
    LegacyCaptionLabel(frame, rows[n].caption, 180, rows[n].y);
    labels[n] = LegacyValueLabel(frame, rows[n].design, 900, rows[n].y, 1200);
  }
}

// The bar's parts are children of one container, so their positions are relative to it and the
// screen owns them all. The returned pointers are valid as long as the screen keeps them.
LegacyNavigationBar BuildLegacyNavigationBar(QWidget* screen, const std::function<void(std::int32_t)>& onClick) {
  LegacyNavigationBar bar;
  auto* general = new QWidget(screen);
  general->setGeometry(Px(900), Px(6600), Px(7305), Px(405));
  static constexpr struct {
    const char* caption;
    int x;
    const char* tip;
  } kButtons[7] = {{"<<<", 0, " Recua para o mês anterior "},     {"<<", 390, " Recua para a semana anterior "},
                   {"<", 780, " Recua para o dia anterior "},      {">", 4950, " Avança para o próximo dia "},
                   {">>", 5340, " Avança para a próxima semana "}, {">>>", 5730, " Avança para o próximo mês "},
                   {"hoje", 6300, " Hoje "}};
  for (std::size_t i = 0; i < 7; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kButtons[i].caption), general);
    b->setToolTip(QString::fromUtf8(kButtons[i].tip));
    // The six arrows are 380 twips wide at a pitch of 390 on each side of the date box; "hoje",
    // the last entry, is wider and keeps the default font and style.
    if (i < 6) {
      b->setFont(DesignFont("MS Serif", 6.75));
      b->setStyleSheet(QStringLiteral("background: rgb(240, 240, 240);"));
      b->setGeometry(Px(kButtons[i].x), 0, Px(380), Px(330));
    } else {
      b->setGeometry(Px(kButtons[i].x), 0, Px(945), Px(330));
    }
    b->setObjectName(QStringLiteral("cmdGeneral%1").arg(i));
    // The handler is copied into the connection, because the caller's function object may be gone
    // by the time of a press. The index sent is the one LegacyNavigateDay expects, so the order of
    // kButtons must match its cases.
    QObject::connect(b, &QPushButton::clicked, b, [onClick, i] { onClick(static_cast<std::int32_t>(i)); });
    bar.Buttons[i] = b;
  }
  bar.Date = new QLineEdit(general);
  bar.Date->setObjectName(QStringLiteral("txtLcDate"));
  bar.Date->setReadOnly(true);
  bar.Date->setFrame(false);
  bar.Date->setAlignment(Qt::AlignCenter);
  bar.Date->setFont(DesignFont("MS Sans Serif", 9.75));
  bar.Date->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128); background: white;"));
  bar.Date->setGeometry(Px(1155), Px(45), Px(3795), Px(240));
  // The date box has no frame of its own; these two grey lines, one pixel high, run above and
  // below it. They start at 1140 and are 3840 twips long, a little past the box on both sides.
  for (int y : {15, 300}) {
    auto* line = new QWidget(general);
    line->setStyleSheet(QStringLiteral("background: rgb(128, 128, 128);"));
    line->setGeometry(Px(1140), Px(y), Px(4980 - 1140), 1);
  }
  return bar;
}

void BuildLegacyLegend(QWidget* screen, int entries) {
  static constexpr struct {
    int square;
    int caption;
    const char* colour;
    const char* text;
  } kLegend[5] = {{6045, 6000, "rgb(0, 0, 0)", "Trifásico"},
                  {6240, 6195, "rgb(0, 0, 255)", "Fase 1"},
                  {6435, 6390, "rgb(255, 0, 255)", "Fase 2"},
                  {6630, 6585, "rgb(0, 192, 0)", "Fase 3"},
                  {6825, 6780, "rgb(224, 224, 224)", "Média estimada"}};
  // The second bound keeps a larger count inside the table. With 4 entries "Média estimada" is
  // left out, and zero or less draws nothing.
  for (int k = 0; k < entries && k < 5; ++k) {
    const auto& l = kLegend[k];
    auto* square = new QWidget(screen);
    square->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(l.colour)));
    square->setGeometry(Px(9180), Px(l.square), Px(135), Px(135));
    // Captions lie 45 twips above their squares, which brings the text level with the small
    // square.
    LegacyCaptionLabel(screen, l.text, 9390, l.caption);
  }
}

}  // namespace vexor
