// Reads a written PDF back through Debian's poppler-utils, an independent
// reader: its page facts, its text and single pixels of its rendering.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vexor::test {

inline std::optional<QByteArray> RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return p.readAllStandardOutput();
}

inline std::string PdfInfo(const std::filesystem::path& pdf) {
  const auto out = RunTool("pdfinfo", {QString::fromStdString(pdf.string())});
  return out ? out->toStdString() : std::string();
}

// The page's text laid out, runs of blanks collapsed to one and ligatures
// (the font writes "fi" as one glyph) as their letters.
inline std::string PdfText(const std::filesystem::path& pdf) {
  const auto out = RunTool("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
  if (!out) return {};
  return QString::fromUtf8(*out).normalized(QString::NormalizationForm_KC).simplified().toStdString();
}

// One word of a page and its box in points from the page's top left.
struct PdfWord {
  int Page = 0;  // from 1
  std::string Text;
  double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

// Every word of the document, page by page, in reading order.
inline std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf) {
  std::vector<PdfWord> words;
  const auto out = RunTool("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
  if (!out) return words;
  static const QRegularExpression tag(
      QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  int page = 0;
  for (auto it = tag.globalMatch(QString::fromUtf8(*out)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(1).isEmpty()) {
      ++page;
      continue;
    }
    words.push_back({page, m.captured(5).toStdString(), m.captured(1).toDouble(), m.captured(2).toDouble(),
                     m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return words;
}

// The colours of a box of one page (from 1) rendered at 72 dots per inch (one
// pixel per point), row by row; empty when it could not be rendered.
inline std::vector<std::array<int, 3>> PdfPixels(const std::filesystem::path& pdf, int page, int x, int y, int w,
                                                 int h) {
  const QString n = QString::number(page);
  const auto out = RunTool("pdftoppm", {"-r", "72", "-f", n, "-l", n, "-x", QString::number(x), "-y",
                                        QString::number(y), "-W", QString::number(w), "-H", QString::number(h),
                                        QString::fromStdString(pdf.string())});
  std::vector<std::array<int, 3>> pixels;
  const auto size = static_cast<qsizetype>(w) * h * 3;
  if (!out || w <= 0 || h <= 0 || out->size() < size) return pixels;
  // The raster ends the PPM, after its header.
  const auto* b = reinterpret_cast<const unsigned char*>(out->constData() + out->size() - size);
  for (qsizetype i = 0; i < size; i += 3) pixels.push_back({b[i], b[i + 1], b[i + 2]});
  return pixels;
}

// The colour of one pixel of the first page.
inline std::optional<std::array<int, 3>> PdfPixel(const std::filesystem::path& pdf, int x, int y) {
  const auto pixels = PdfPixels(pdf, 1, x, y, 1, 1);
  if (pixels.empty()) return std::nullopt;
  return pixels[0];
}

}  // namespace vexor::test
