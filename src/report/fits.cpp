// The fits' tables and rows: every figure through the style, "-" where a figure does not apply.
#include "report/fits.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <variant>

#include "kinetics/kinetics.h"
#include "report/fitfields.h"

namespace report {

namespace {

// A sentence as one field: quoted as CSV quotes a field (inner quotes doubled) when it holds the
// column separator or a quote, so that a reader splitting the line keeps the sentence whole.
std::string TextField(const std::string& text, const TTextStyle& style) {
  // Only the separator of the current style matters here: with a comma as separator the text a,b
  // is quoted, while with a tab as separator it is returned unchanged.
  if (text.find(style.column) == std::string::npos && text.find('"') == std::string::npos)
    return text;
  // The quotes are built by hand around a copy: the text say "x" becomes "say ""x""", and a reader
  // undoes it by dropping the outer pair and halving each doubled quote.
  std::string quoted = "\"";
  for (const char c : text) {
    // The extra quote goes in ahead of the character itself, so each inner quote comes out exactly
    // twice and other characters once.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The fields a value takes in a text line: a number, a count, yes or no, a text as one field,
// each text of a list, or the noise model's name (with a, b and c of σ²(I) = a² + b·I + (c·I)²
// for the scatter model, so that a reader can recompute every point's weight).
std::vector<std::string> TextFields(const TFieldValue& value, const TTextStyle& style) {
  // std::visit needs a call for every alternative of TFieldValue, each with the same return type,
  // so even a single number comes back as a list of one. The style is held by reference, which is
  // enough because the visitor lives only for the visit.
  struct TVisit {
    const TTextStyle& style;
    std::vector<std::string> operator()(double v) const { return {Number(v, style)}; }
    std::vector<std::string> operator()(long long v) const { return {std::to_string(v)}; }
    // The separate bool overload is an exact match, so a flag is written as a word and not as 1 or
    // 0 through one of the numeric overloads.
    std::vector<std::string> operator()(bool v) const { return {v ? "yes" : "no"}; }
    std::vector<std::string> operator()(const std::string& v) const {
      return {TextField(v, style)};
    }
    // An empty list gives no fields at all, which callers have to allow for; the other overloads
    // give at least one.
    std::vector<std::string> operator()(const std::vector<std::string>& texts) const {
      std::vector<std::string> fields;
      for (const std::string& text : texts) fields.push_back(TextField(text, style));
      return fields;
    }
    std::vector<std::string> operator()(const kinetics::TNoiseModel& noise) const {
      std::vector<std::string> fields = {std::string(kinetics::NoiseName(noise))};
      // The scatter model's eight figures follow its name by position, without labels: a, b, c,
      // jitter, rho1, rho2, digits, step, nine fields in all. Inserting or reordering one shifts
      // the columns for anyone who reads the line by position. Other noise kinds give the name
      // alone.
      if (noise.kind == kinetics::TNoiseModel::TKind::Scatter)
        fields.insert(fields.end(),
                      {Number(noise.a, style), Number(noise.b, style), Number(noise.c, style),
                       Number(noise.jitter, style), Number(noise.rho1, style),
                       Number(noise.rho2, style), std::to_string(noise.digits),
                       Number(noise.step, style)});
      return fields;
    }
  };
  return std::visit(TVisit{style}, value);
}

// A scalar's one field.
std::string ScalarText(const TFieldValue& value, const TTextStyle& style) {
  // Takes the first field and drops the rest, so it suits only values that make exactly one field;
  // an empty list has no front and must not be passed.
  return TextFields(value, style).front();
}

// One "name<sep>value…" line per field of the table the text shows; a list gives one line per
// text, each under the field's name.
std::string SummaryLines(std::span<const TSummaryField> fields, const TFitSummary& summary,
                         const TTextStyle& style) {
  std::string text;
  for (const TSummaryField& field : fields) {
    // An empty text name keeps a field out of the text report; the same table may still give it a
    // JSON name, since each report tests its own name.
    if (field.names.text.empty()) continue;
    const std::optional<TFieldValue> value = field.read(summary);
    // A figure without a value leaves its line out altogether, whereas the JSON can write null for
    // it when the field's nullWhenAbsent is set.
    if (!value) continue;
    const std::string name(field.names.text);
    std::vector<std::string> parts = TextFields(*value, style);
    // Lists are told apart by the type held, not by the number of parts: the noise model also
    // gives several parts, but they belong on one line after the name. Three texts give three
    // lines, and an empty list gives none.
    if (std::holds_alternative<std::vector<std::string>>(*value)) {
      for (const std::string& part : parts) text += Line({name, part}, style);
      continue;
    }
    parts.insert(parts.begin(), name);
    text += Line(parts, style);
  }
  return text;
}

// A component's figure as the text shows it: "-" where it does not apply, "fixed" for the error
// of a held parameter.
std::string ComponentText(const TComponentField& field, const kinetics::TComponent& c,
                          const kinetics::TDeconvolutionOptions& options,
                          const TTextStyle& style) {
  // StateOf decides for the text and the JSON alike, so the two reports agree on which figures
  // have a value; the JSON writes null for both of the first two cases, and the text keeps them
  // apart.
  switch (StateOf(field, c, options)) {
    case TFieldState::NotApplicable:
      return "-";
    case TFieldState::Held:
      return "fixed";
    case TFieldState::Value:
      break;
  }
  // The table holds a pointer to member, so a new column needs an entry in the table and no code
  // here.
  return Number(c.*field.member, style);
}

// The deconvolution's currents at one temperature; the total is the background with each
// component added in order, the same sum for the curves and the rows.
struct TFittedAt {
  // One current per component, in the order ComponentCurrents gives them; the row writers number
  // the columns by this order.
  std::vector<double> parts;
  double background = 0;
  double total = 0;
};

// Evaluates the fit once per temperature and hands out the parts with their sum. With a background
// of 2 and parts of 1 and 3 the total runs 2, 3, 6. Keeping the order fixed matters because
// floating-point sums depend on it, and the curves and the printed rows should match to the last
// digit.
TFittedAt FittedAt(const kinetics::TDeconvolution& fit, double T) {
  TFittedAt at{fit.ComponentCurrents(T), fit.BackgroundCurrent(T), 0};
  at.total = at.background;
  for (const double I : at.parts) at.total += I;
  return at;
}

// Gives one line per component, numbered from 1, with no header. The fields are filtered by their
// text name just as DeconvolutionTable filters its header, so the two must change together or the
// columns no longer line up.
std::string ComponentLines(const kinetics::TDeconvolution& fit,
                           const kinetics::TDeconvolutionOptions& options,
                           const TTextStyle& style) {
  std::string text;
  for (std::size_t k = 0; k < fit.components.size(); ++k) {
    std::vector<std::string> fields = {std::to_string(k + 1)};
    for (const TComponentField& field : kComponentFields)
      if (!field.names.text.empty())
        fields.push_back(ComponentText(field, fit.components[k], options, style));
    text += Line(fields, style);
  }
  return text;
}

// "background", then the leading fields (the curve's number in a joint fit), the model's name
// and each parameter's fields.
std::string BackgroundLine(std::vector<std::string> fields, kinetics::TBackground background,
                           std::span<const kinetics::TBackgroundParameter> parameters,
                           const TTextStyle& style) {
  // The list is taken by value, so it can be extended here without touching the caller's. Leading
  // fields of "2" end up as background, 2, model name, then the parameters; an empty list puts the
  // model name straight after the first word.
  fields.insert(fields.begin(), "background");
  fields.push_back(std::string(kinetics::BackgroundName(background)));
  for (const kinetics::TBackgroundParameter& p : parameters)
    for (const TBackgroundField& field : kBackgroundFields)
      if (!field.names.text.empty()) fields.push_back(ScalarText(field.read(p), style));
  return Line(fields, style);
}

// The one-peak fit's component as the deconvolution describes it: its maximum, area and ln Vt,
// each with its error, then its background where one was fitted.
std::string ComponentFigures(const kinetics::TFitResult& fit, const kinetics::TFitOptions& options,
                             const TTextStyle& style) {
  const kinetics::TComponent& c = fit.component;
  // Vt is written as its logarithm because the error beside it is that of the logarithm; both
  // figures of the line are then on the same scale.
  std::string text =
      Line({"Tm", Number(c.Tm, style), Number(c.TmError, style)}, style) +
      Line({"Im", Number(c.Im, style), Number(c.ImError, style)}, style) +
      Line({"area", Number(c.area, style), Number(c.areaError, style)}, style) +
      Line({"lnVt", Number(std::log(c.Vt), style), Number(c.logVtError, style)}, style);
  // No parameters means no background line here, while DeconvolutionTable writes the line for the
  // whole table even when the model has no parameters.
  if (!fit.backgroundParameters.empty())
    text += BackgroundLine({}, options.background, fit.backgroundParameters, style);
  return text;
}

}  // namespace

// Gives one temperature per point, with order and repeated values kept, so results computed from
// the list can be matched to the points by index.
std::vector<double> Temperatures(std::span<const data::TCurvePoint> points) {
  std::vector<double> temperatures;
  temperatures.reserve(points.size());
  for (const data::TCurvePoint& point : points) temperatures.push_back(point.T);
  return temperatures;
}

// Puts the table together in a fixed order: parameters, closing figures, the component's figures
// with its background, then the quality. The options must be those of the fit, since they decide
// whether Nt is shown and which background name is printed.
std::string FitTable(const kinetics::TFitResult& fit, const kinetics::TFitOptions& options,
                     const TTextStyle& style) {
  std::string text;
  for (const kinetics::TFitParameter& p : fit.parameters) {
    // Currents in any unit say nothing about the number of carriers.
    if (options.arbitraryUnits && std::string_view(p.name) == "Nt")
      text += Line({p.name, "-", "-"}, style);
    else
      text += Line({p.name, Number(p.value, style), Number(p.stdError, style)}, style);
  }
  const TFitSummary summary = SummaryOf(fit);
  return text + SummaryLines(kClosingFields, summary, style) +
         ComponentFigures(fit, options, style) + SummaryLines(kQualityFields, summary, style);
}

// The matrix is a flat list read row by row, and names sets both its size and its order. The
// header has one column more than there are names, matching the name that starts each row.
std::string CorrelationTable(std::span<const std::string> names,
                             std::span<const double> correlations, const TTextStyle& style) {
  std::vector<std::string> header = {"correlation"};
  header.insert(header.end(), names.begin(), names.end());
  std::string text = Line(header, style);
  const std::size_t n = names.size();
  for (std::size_t row = 0; row < n; ++row) {
    std::vector<std::string> fields = {names[row]};
    for (std::size_t column = 0; column < n; ++column) {
      // A result without its matrix (a fit stopped before the covariance was formed) has
      // nothing to say about any pair: NaN, as for a parameter the data do not determine.
      const std::size_t at = row * n + column;
      // With three names, row 1 and column 2 read index 5. The bound is tested for each cell, so
      // an empty matrix still gives a full square of NaN and the table keeps its shape.
      fields.push_back(Number(
          at < correlations.size() ? correlations[at] : std::numeric_limits<double>::quiet_NaN(),
          style));
    }
    text += Line(fields, style);
  }
  return text;
}

// The model is built once from the fitted trap and then asked for each temperature in turn; the
// result has one current per temperature, in the same order.
std::vector<double> FitCurrents(const kinetics::TFitResult& fit,
                                std::span<const double> temperatures) {
  const kinetics::TExactModel model(fit.trap, fit.model);
  std::vector<double> currents;
  currents.reserve(temperatures.size());
  for (const double T : temperatures) currents.push_back(model.Current(T));
  return currents;
}

std::vector<double> FitCurrents(const kinetics::TFitResult& fit,
                                std::span<const data::TCurvePoint> points) {
  return FitCurrents(fit, Temperatures(points));
}

// The header is written even when there are no points. Each line goes to write as soon as it is
// formed, so a long curve need not be held in memory as one text.
void WriteFitRows(std::span<const data::TCurvePoint> points, const kinetics::TFitResult& fit,
                  const TTextStyle& style, const TWrite& write) {
  const kinetics::TExactModel model(fit.trap, fit.model);
  write(Line({"T", "I_data", "I_fit"}, style));
  for (const data::TCurvePoint& p : points)
    write(Line({Number(p.T, style), Number(p.I, style), Number(model.Current(p.T), style)}, style));
}

std::string FitRows(std::span<const data::TCurvePoint> points, const kinetics::TFitResult& fit,
                    const TTextStyle& style) {
  std::string text;
  // The lines are joined with nothing between them, so the whole text is the same as what a direct
  // writer receives.
  WriteFitRows(points, fit, style, [&text](const std::string& line) { text += line; });
  return text;
}

// With whole false it stops after the component lines, which lets GlobalDeconvolutionTable put its
// own curve, amount and background lines before the closing figures.
std::string DeconvolutionTable(const kinetics::TDeconvolution& fit,
                               const kinetics::TDeconvolutionOptions& options,
                               const TTextStyle& style, bool whole) {
  std::vector<std::string> header = {"peak"};
  for (const TComponentField& field : kComponentFields)
    if (!field.names.text.empty()) header.emplace_back(field.names.text);
  std::string text = Line(header, style) + ComponentLines(fit, options, style);
  if (!whole) return text;
  const TFitSummary summary = SummaryOf(fit);
  return text + BackgroundLine({}, fit.background, fit.backgroundParameters, style) +
         SummaryLines(kClosingFields, summary, style) +
         SummaryLines(kQualityFields, summary, style);
}

// Turns the per-temperature results into columns: each list gets one entry per temperature, so the
// same index in T, total, background and any component refers to the same point.
TDeconvolutionCurves DeconvolutionCurves(const kinetics::TDeconvolution& fit,
                                         std::span<const double> temperatures) {
  TDeconvolutionCurves curves;
  // Sized before the loop so that an empty temperature list still gives one empty list per
  // component, and so that the indexing below has a list to append to.
  curves.components.resize(fit.components.size());
  for (const double T : temperatures) {
    const TFittedAt at = FittedAt(fit, T);
    curves.T.push_back(T);
    curves.total.push_back(at.total);
    curves.background.push_back(at.background);
    for (std::size_t k = 0; k < at.parts.size(); ++k) curves.components[k].push_back(at.parts[k]);
  }
  return curves;
}

TDeconvolutionCurves DeconvolutionCurves(const kinetics::TDeconvolution& fit,
                                         std::span<const data::TCurvePoint> points) {
  return DeconvolutionCurves(fit, Temperatures(points));
}

// The header counts its columns from fit.components and the rows take theirs from the computed
// parts, so both must have the same length. Two components give I_1 and I_2 after the four leading
// columns.
void WriteDeconvolutionRows(std::span<const data::TCurvePoint> points,
                            const kinetics::TDeconvolution& fit, const TTextStyle& style,
                            const TWrite& write) {
  std::vector<std::string> header = {"T", "I_data", "I_fit", "I_background"};
  for (std::size_t k = 1; k <= fit.components.size(); ++k)
    header.push_back("I_" + std::to_string(k));
  write(Line(header, style));
  for (const data::TCurvePoint& p : points) {
    const TFittedAt at = FittedAt(fit, p.T);
    std::vector<std::string> fields = {Number(p.T, style), Number(p.I, style),
                                       Number(at.total, style), Number(at.background, style)};
    for (const double I : at.parts) fields.push_back(Number(I, style));
    write(Line(fields, style));
  }
}

std::string DeconvolutionRows(std::span<const data::TCurvePoint> points,
                              const kinetics::TDeconvolution& fit, const TTextStyle& style) {
  std::string text;
  WriteDeconvolutionRows(points, fit, style, [&text](const std::string& line) { text += line; });
  return text;
}

// Makes three separate passes over the curves, so that all curve lines come first, then all
// amounts, then all backgrounds. The files must hold a name for each curve, in the order of
// fit.curves, because they are paired by index.
std::string GlobalDeconvolutionTable(const kinetics::TGlobalDeconvolution& fit,
                                     std::span<const std::string> files,
                                     const kinetics::TDeconvolutionOptions& options,
                                     const TTextStyle& style) {
  std::string text = DeconvolutionTable(fit.AsSingleCurve(), options, style, false);
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    const TCurveView curve{c, &files[c], &fit.curves[c]};
    std::vector<std::string> fields = {"curve"};
    for (const TCurveField& field : kCurveFields) {
      if (field.names.text.empty()) continue;
      // A field may turn into several columns, so everything it yields is appended and not just
      // the first.
      const std::vector<std::string> own = TextFields(field.read(curve), style);
      fields.insert(fields.end(), own.begin(), own.end());
    }
    text += Line(fields, style);
  }
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    const std::vector<kinetics::TComponent>& components = fit.curves[c].components;
    for (std::size_t k = 0; k < components.size(); ++k) {
      // Both numbers count from 1: the second component of the first curve starts its line with
      // amount, 1, 2.
      std::vector<std::string> fields = {"amount", std::to_string(c + 1), std::to_string(k + 1)};
      for (const TComponentField& field : kAmountFields)
        if (!field.names.text.empty())
          fields.push_back(ComponentText(field, components[k], options, style));
      text += Line(fields, style);
    }
  }
  for (std::size_t c = 0; c < fit.curves.size(); ++c)
    text += BackgroundLine({std::to_string(c + 1)}, fit.background,
                           fit.curves[c].backgroundParameters, style);
  const TFitSummary summary = SummaryOf(fit);
  return text + SummaryLines(kClosingFields, summary, style) +
         SummaryLines(kQualityFields, summary, style);
}

// The measured curves must come in the order of fit.curves, since index c picks both the points
// and the fit. One header serves them all, and the leading curve number tells the rows apart.
void WriteGlobalDeconvolutionRows(std::span<const std::vector<data::TCurvePoint>> curves,
                                  const kinetics::TGlobalDeconvolution& fit,
                                  const TTextStyle& style, const TWrite& write) {
  std::vector<std::string> header = {"curve", "T", "I_data", "I_fit", "I_background"};
  for (std::size_t k = 1; k <= fit.components.size(); ++k)
    header.push_back("I_" + std::to_string(k));
  write(Line(header, style));
  for (std::size_t c = 0; c < curves.size(); ++c) {
    // Taken once per curve, outside the loop over points, and then evaluated by FittedAt just like
    // a fit of a single curve.
    const kinetics::TDeconvolution own = fit.Curve(c);
    for (const data::TCurvePoint& p : curves[c]) {
      const TFittedAt at = FittedAt(own, p.T);
      std::vector<std::string> fields = {std::to_string(c + 1), Number(p.T, style),
                                         Number(p.I, style), Number(at.total, style),
                                         Number(at.background, style)};
      for (const double I : at.parts) fields.push_back(Number(I, style));
      write(Line(fields, style));
    }
  }
}

}  // namespace report
