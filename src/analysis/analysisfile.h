// The analysis file of the ピーク分離 window: what it holds (the curves by path with the SHA-256
// of each file's bytes, their heating rates, the options, starts and range of the next run, the
// component table's constraints, and the last result with the inputs it ran with and its fields
// as tscscan --output=json writes them), written as JSON and read back with every value checked
// before the window changes. No widget; docs/user-guide.md describes the format.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kinetics/deconvolution.h"
#include "kinetics/globalfit.h"

// What the "format" key of an analysis file says, and the version this program writes and reads.
inline constexpr const char* kAnalysisFormat = "tscsim-analysis";
inline constexpr int kAnalysisVersion = 1;

struct TSavedCurve {
  QString path;
  QByteArray sha256;          // lower-case hex of the file's bytes
  // The heating rate's field as typed ("5", "0.0837K/s") and the unit its box said; no rate
  // where the field is empty.
  std::optional<QString> rate;
  QString rateUnit = QStringLiteral("K/min");
};

// A row of the component table: the figures checked as 固定 ("Tm", "Et", "Vt", "b") and the text
// of its 範囲 cell.
struct TSavedRow {
  std::vector<std::string> held;
  QString ranges;
};

// The inputs the last result ran with and its fields.
struct TSavedRun {
  std::vector<double> betas;  // each curve's heating rate as the fit read it (K/s)
  kinetics::TDeconvolutionOptions options;
  std::optional<std::pair<double, double>> range;  // K; an open end infinite
  kinetics::TConstraints constraints;
  nlohmann::json fields;  // report::DeconvolutionJson or GlobalDeconvolutionJson
};

struct TSavedAnalysis {
  std::vector<TSavedCurve> curves;
  // The controls: peaks, starts, order, background, weighting, units and s (beta unused: the
  // first curve's rate is its own).
  kinetics::TDeconvolutionOptions options;
  std::optional<std::pair<double, double>> range;
  std::vector<TSavedRow> rows;
  std::string separator = ".";  // the decimal separator of the rows' texts
  std::optional<TSavedRun> result;
};

// The lower-case hex SHA-256 of the file's bytes; nothing when it cannot be read.
std::optional<QByteArray> FileSha256(const QString& path);

// The analysis as the JSON text of the file, indented, ending in a newline.
QByteArray AnalysisText(const TSavedAnalysis& analysis);

// Reads the text of the analysis file at path. Throws rtl::Exception naming the file for a text
// that is not JSON, JSON that is not an analysis file of this program, a version it does not
// know, or a value that is missing or out of place.
TSavedAnalysis ReadAnalysisText(const QByteArray& text, const QString& path);

// Throws rtl::Exception naming the first curve file that is missing, cannot be read, or whose
// bytes changed since the analysis was saved.
void CheckCurveFiles(const TSavedAnalysis& analysis);

// The text of a 範囲 cell written with the decimal separator from, for a window that reads to
// (the separators are "." and ",").
QString WithSeparator(const QString& text, const std::string& from, const std::string& to);
