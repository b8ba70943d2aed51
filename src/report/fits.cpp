// The fits' tables and rows: every figure through the style, "-" where a figure does not apply.
#include "report/fits.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "kinetics/kinetics.h"

namespace report {

namespace {

// "name<sep>value\n" lines of a fit's closing figures.
std::string Closing(double rms, std::size_t points, int iterations, bool converged,
                    const TTextStyle& style) {
  return Line({"rms", Number(rms, style)}, style) +
         Line({"points", std::to_string(points)}, style) +
         Line({"iterations", std::to_string(iterations)}, style) +
         Line({"converged", converged ? "yes" : "no"}, style);
}

// The noise model's line; the scatter model carries its a, b and c, so that a reader can
// recompute every point's weight.
std::string NoiseLine(const kinetics::TNoiseModel& noise, const TTextStyle& style) {
  // Scatter gives a line of five fields, other kinds one of two, so a reader must look at the name
  // before expecting a, b and c.
  std::vector<std::string> fields = {"noise", std::string(kinetics::NoiseName(noise))};
  if (noise.kind == kinetics::TNoiseModel::TKind::Scatter)
    fields.insert(fields.end(),
                  {Number(noise.a, style), Number(noise.b, style), Number(noise.c, style)});
  return Line(fields, style);
}

// A sentence as one field: quoted as CSV quotes a field (inner quotes doubled) when it holds the
// column separator or a quote, so that a reader splitting the line keeps the sentence whole.
std::string TextField(const std::string& text, const TTextStyle& style) {
  // With "," as the column separator, the text 5 K, "flat" becomes "5 K, ""flat""", while a text
  // with neither a separator nor a quote is returned unchanged.
  if (text.find(style.column) == std::string::npos && text.find('"') == std::string::npos)
    return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The lines after a fit's closing figures: how the residuals were weighted, χ²/ν, AIC, BIC,
// the verdict and one line per reason to distrust the fit.
std::string QualityLines(const kinetics::TFitQuality& quality, const TTextStyle& style) {
  std::string text = NoiseLine(quality.noise, style) +
                     Line({"chi2_reduced", Number(quality.chi2Reduced, style)}, style) +
                     Line({"AIC", Number(quality.aic, style)}, style) +
                     Line({"BIC", Number(quality.bic, style)}, style) +
                     Line({"adequate", quality.adequate ? "yes" : "no"}, style);
  for (const std::string& warning : quality.warnings)
    text += Line({"warning", TextField(warning, style)}, style);
  return text;
}

// The deconvolution's currents at one temperature; the total is the background with each
// component added in order, the same sum for the curves and the rows.
struct TFittedAt {
  // One current per component; the callers number their columns from 1 in this order.
  std::vector<double> parts;
  double background = 0;
  double total = 0;
};

TFittedAt FittedAt(const kinetics::TDeconvolution& fit, double T) {
  TFittedAt at{fit.ComponentCurrents(T), fit.BackgroundCurrent(T), 0};
  // Starting from the background and adding the parts in order fixes the sequence of
  // floating-point additions; another sequence could change the last bits, and the rows would then
  // differ from the curves.
  at.total = at.background;
  for (const double I : at.parts) at.total += I;
  return at;
}

// Builds the rows that stand under DeconvolutionTable's header: sixteen fields per component, in
// the header's order. Nothing ties the two lists together at compile time, so a column added,
// moved or removed in one must change in the other as well.
std::string ComponentLines(const kinetics::TDeconvolution& fit,
                           const kinetics::TDeconvolutionOptions& options,
                           const TTextStyle& style) {
  // Decides the b_err column alone. b itself is printed for any order, and "-" takes precedence
  // over "fixed" when the order is not General.
  const bool general = options.model.order == kinetics::TOrder::General;
  const bool amperes = !options.arbitraryUnits;
  // The Nt columns keep their place with "-" in arbitrary units, so the fields after them do not
  // shift.
  const auto figure = [&style](double value, bool applies) {
    return applies ? Number(value, style) : std::string("-");
  };
  // A parameter a constraint held has no error to speak of: "fixed".
  const auto error = [&style](double value, bool fixed) {
    return fixed ? std::string("fixed") : Number(value, style);
  };
  std::string text;
  for (std::size_t k = 0; k < fit.components.size(); ++k) {
    const kinetics::TComponent& c = fit.components[k];
    const kinetics::TFixedParameters& held = c.fixed;
    // held.Vt marks both Vt_err and lnVt_err as "fixed", because the two columns describe one
    // parameter on two scales. Im_err and area_err are printed as numbers whatever was held.
    text += Line({std::to_string(k + 1), Number(c.Tm, style), Number(c.Im, style),
                  Number(c.Et, style), error(c.EtError, held.Et), Number(c.Vt, style),
                  error(c.VtError, held.Vt), Number(c.b, style),
                  general ? error(c.bError, held.b) : std::string("-"), figure(c.Nt, amperes),
                  figure(c.NtError, amperes), Number(c.area, style), error(c.TmError, held.Tm),
                  Number(c.ImError, style), Number(c.areaError, style),
                  error(c.logVtError, held.Vt)},
                 style);
  }
  return text;
}

std::string BackgroundLine(kinetics::TBackground background,
                           std::span<const kinetics::TBackgroundParameter> parameters,
                           const TTextStyle& style) {
  // After the two leading fields come triples of name, value and error, so a background with two
  // parameters gives 2 + 2·3 = 8 fields, and one without parameters just the first two.
  std::vector<std::string> fields = {"background",
                                     std::string(kinetics::BackgroundName(background))};
  for (const kinetics::TBackgroundParameter& p : parameters)
    fields.insert(fields.end(), {p.name, Number(p.value, style), Number(p.error, style)});
  return Line(fields, style);
}

// The one-peak fit's component as the deconvolution describes it: its maximum, area and ln Vt,
// each with its error, then its background where one was fitted.
std::string ComponentFigures(const kinetics::TFitResult& fit, const kinetics::TFitOptions& options,
                             const TTextStyle& style) {
  // lnVt is computed here from Vt, while its error comes ready from the component on the same
  // logarithmic scale; the error of Vt itself would not fit beside it.
  const kinetics::TComponent& c = fit.component;
  std::string text =
      Line({"Tm", Number(c.Tm, style), Number(c.TmError, style)}, style) +
      Line({"Im", Number(c.Im, style), Number(c.ImError, style)}, style) +
      Line({"area", Number(c.area, style), Number(c.areaError, style)}, style) +
      Line({"lnVt", Number(std::log(c.Vt), style), Number(c.logVtError, style)}, style);
  // An empty parameter list leaves the background line out, whereas the whole DeconvolutionTable
  // writes that line even when it has no parameters to show.
  if (!fit.backgroundParameters.empty())
    text += BackgroundLine(options.background, fit.backgroundParameters, style);
  return text;
}

}  // namespace

// Keeps the order and any duplicates, so value i of a curve computed from the result belongs to
// point i. The overloads that take points rest on this.
std::vector<double> Temperatures(std::span<const data::TCurvePoint> points) {
  std::vector<double> temperatures;
  temperatures.reserve(points.size());
  for (const data::TCurvePoint& point : points) temperatures.push_back(point.T);
  return temperatures;
}

// Writes the parameters first, then the closing figures, the component's figures and the quality
// lines. In arbitrary units Nt loses both its value and its error but keeps its line, so the table
// has the same rows in either case. The name is compared through a string_view, by its characters.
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
  return text + Closing(fit.rms, fit.points, fit.iterations, fit.Converged(), style) +
         ComponentFigures(fit, options, style) + QualityLines(fit.quality, style);
}

// correlations is the n×n matrix laid out row by row, with rows and columns in the order of names.
std::string CorrelationTable(std::span<const std::string> names,
                             std::span<const double> correlations, const TTextStyle& style) {
  std::vector<std::string> header = {"correlation"};
  header.insert(header.end(), names.begin(), names.end());
  std::string text = Line(header, style);
  const std::size_t n = names.size();
  for (std::size_t row = 0; row < n; ++row) {
    std::vector<std::string> fields = {names[row]};
    // For three names, row 1 and column 2 read element 1·3 + 2 = 5. The bound is tested for each
    // cell, so a missing matrix still gives a table of full shape with its header and row names.
    for (std::size_t column = 0; column < n; ++column) {
      // A result without its matrix (a fit stopped before the covariance was formed) has
      // nothing to say about any pair: NaN, as for a parameter the data do not determine.
      const std::size_t at = row * n + column;
      fields.push_back(Number(
          at < correlations.size() ? correlations[at] : std::numeric_limits<double>::quiet_NaN(),
          style));
    }
    text += Line(fields, style);
  }
  return text;
}

// Builds the closed-form model once from the fitted trap and model options, then evaluates it at
// each temperature. The result has one current per temperature, in the order given.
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

// Hands over the header and then one line per point as each is computed, so a caller can stream a
// long curve without holding its text. The model is built before the first write: if that throws,
// nothing has been written. An empty curve still gets its header.
void WriteFitRows(std::span<const data::TCurvePoint> points, const kinetics::TFitResult& fit,
                  const TTextStyle& style, const TWrite& write) {
  const kinetics::TExactModel model(fit.trap, fit.model);
  write(Line({"T", "I_data", "I_fit"}, style));
  for (const data::TCurvePoint& p : points)
    write(Line({Number(p.T, style), Number(p.I, style), Number(model.Current(p.T), style)}, style));
}

// Collects the lines of WriteFitRows, so the text in memory and the streamed output cannot drift
// apart.
std::string FitRows(std::span<const data::TCurvePoint> points, const kinetics::TFitResult& fit,
                    const TTextStyle& style) {
  std::string text;
  WriteFitRows(points, fit, style, [&text](const std::string& line) { text += line; });
  return text;
}

// With whole false the result stops after the component rows. GlobalDeconvolutionTable asks for
// this form because it adds backgrounds per curve and closing figures of its own.
std::string DeconvolutionTable(const kinetics::TDeconvolution& fit,
                               const kinetics::TDeconvolutionOptions& options,
                               const TTextStyle& style, bool whole) {
  // New columns go after the last, so that scripts reading the first twelve keep working.
  const std::string header =
      Line({"peak", "Tm", "Im", "Et", "Et_err", "Vt", "Vt_err", "b", "b_err", "Nt", "Nt_err",
            "area", "Tm_err", "Im_err", "area_err", "lnVt_err"},
           style);
  if (!whole) return header + ComponentLines(fit, options, style);
  return header + ComponentLines(fit, options, style) +
         BackgroundLine(fit.background, fit.backgroundParameters, style) +
         Line({"FOM", Number(fit.fom, style)}, style) +
         Closing(fit.rms, fit.points, fit.iterations, fit.Converged(), style) +
         QualityLines(fit.quality, style);
}

TDeconvolutionCurves DeconvolutionCurves(const kinetics::TDeconvolution& fit,
                                         std::span<const double> temperatures) {
  TDeconvolutionCurves curves;
  // Sized before the loop so that components[k] exists for push_back, and so that a call without
  // temperatures still returns one empty series per component.
  curves.components.resize(fit.components.size());
  for (const double T : temperatures) {
    // Each pass adds one value to T, total, background and the component series, so an index means
    // the same temperature in all of them.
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

// Evaluates the fit point by point and writes each line at once, keeping no curves. The figures
// come from FittedAt, as in DeconvolutionCurves, so a row agrees with the curve at the same
// temperature.
void WriteDeconvolutionRows(std::span<const data::TCurvePoint> points,
                            const kinetics::TDeconvolution& fit, const TTextStyle& style,
                            const TWrite& write) {
  std::vector<std::string> header = {"T", "I_data", "I_fit", "I_background"};
  // The header counts fit.components while the rows count the parts FittedAt returns; the columns
  // line up as long as the fit gives one current per component.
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

// Goes through WriteDeconvolutionRows with an appending callback, so a change to the row format is
// made in one place.
std::string DeconvolutionRows(std::span<const data::TCurvePoint> points,
                              const kinetics::TDeconvolution& fit, const TTextStyle& style) {
  std::string text;
  WriteDeconvolutionRows(points, fit, style, [&text](const std::string& line) { text += line; });
  return text;
}

// Writes the shared component table, then the lines of each curve, then the figures of the joint
// fit. files must hold a name for each fitted curve, in the order of fit.curves, because files[c]
// is indexed directly.
std::string GlobalDeconvolutionTable(const kinetics::TGlobalDeconvolution& fit,
                                     std::span<const std::string> files,
                                     const kinetics::TDeconvolutionOptions& options,
                                     const TTextStyle& style) {
  const bool amperes = !options.arbitraryUnits;
  const auto figure = [&style](double value, bool applies) {
    return applies ? Number(value, style) : std::string("-");
  };
  // The joint fit is put in the shape of a single deconvolution to reuse its table. whole is false
  // since the background, FOM, closing and quality lines follow below in their global form.
  std::string text = DeconvolutionTable(fit.AsSingleCurve(), options, style, false);
  // Three passes over the curves keep lines of one kind together: first "curve", then "amount",
  // then "background". The curve number, counted from 1, links them.
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    const kinetics::TCurveFit& curve = fit.curves[c];
    // The file name goes through TextField, so a separator inside it does not push beta, the point
    // count and the curve's own FOM into other columns.
    text += Line({"curve", std::to_string(c + 1), TextField(files[c], style),
                  Number(curve.beta, style), std::to_string(curve.points), Number(curve.fom, style)},
                 style);
  }
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    const std::vector<kinetics::TComponent>& components = fit.curves[c].components;
    for (std::size_t k = 0; k < components.size(); ++k) {
      const kinetics::TComponent& a = components[k];
      // Curve and peak number together identify a line: two curves of three components give six,
      // from 1, 1 to 2, 3. In arbitrary units both Nt fields are "-", but the area stays.
      text += Line({"amount", std::to_string(c + 1), std::to_string(k + 1), Number(a.Tm, style),
                    Number(a.Im, style), figure(a.Nt, amperes), figure(a.NtError, amperes),
                    Number(a.area, style)},
                   style);
    }
  }
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    // The curve number stands before the background's name here, unlike in BackgroundLine, so a
    // parser of the single-curve table finds the name one field later.
    std::vector<std::string> fields = {"background", std::to_string(c + 1),
                                       std::string(kinetics::BackgroundName(fit.background))};
    for (const kinetics::TBackgroundParameter& p : fit.curves[c].backgroundParameters)
      fields.insert(fields.end(), {p.name, Number(p.value, style), Number(p.error, style)});
    text += Line(fields, style);
  }
  // These figures belong to the joint fit; the FOM of each curve is already in its "curve" line.
  return text + Line({"FOM", Number(fit.fom, style)}, style) +
         Closing(fit.rms, fit.points, fit.iterations, fit.Converged(), style) +
         QualityLines(fit.quality, style);
}

// Puts the rows of all curves under one header, with the curve number in the first column to tell
// them apart. curves must be in the order of the fit's curves, since index c selects both the
// points and the fitted result.
void WriteGlobalDeconvolutionRows(std::span<const std::vector<data::TCurvePoint>> curves,
                                  const kinetics::TGlobalDeconvolution& fit,
                                  const TTextStyle& style, const TWrite& write) {
  std::vector<std::string> header = {"curve", "T", "I_data", "I_fit", "I_background"};
  for (std::size_t k = 1; k <= fit.components.size(); ++k)
    header.push_back("I_" + std::to_string(k));
  write(Line(header, style));
  for (std::size_t c = 0; c < curves.size(); ++c) {
    // Taken once per curve, outside the loop over its points. As an ordinary deconvolution it can
    // go through FittedAt, so the total is summed here just as in the single-curve rows.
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
