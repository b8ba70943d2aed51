// The results as JSON: each figure under the name its text report gives it. A NaN or infinite
// double is written as null by nlohmann's dump, which is what a figure without a value says.
#include "report/json.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <string_view>

namespace report {

using nlohmann::json;

namespace {

// The test is on the optional, not on the number, so a figure of 0 is written as 0 and an empty
// optional becomes null.
json Value(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// A figure that does not apply is null, never a number that looks like one.
json Applies(double value, bool applies) { return applies ? json(value) : json(nullptr); }

// Writes the background's model name beside its parameters. "parameters" is present even when the
// span is empty, so a reader finds the same two keys whatever the model.
json BackgroundJson(kinetics::TBackground background,
                    std::span<const kinetics::TBackgroundParameter> parameters) {
  // Started as an array on purpose: a default json is null, and with no parameters it would be
  // dumped as null instead of [].
  json list = json::array();
  for (const kinetics::TBackgroundParameter& p : parameters)
    list.push_back({{"name", p.name}, {"value", p.value}, {"error", p.error}});
  return {{"model", std::string(kinetics::BackgroundName(background))}, {"parameters", list}};
}

// The closing figures and the quality, after a fit's own figures.
void AddVerdict(json& document, double rms, std::size_t points, int iterations, bool converged,
                const kinetics::TFitQuality& quality) {
  // Assigning by key extends the caller's object and leaves its other keys alone. nlohmann::json
  // sorts an object's keys, so calling this before or after the fit's own figures gives the same
  // output.
  document["rms"] = rms;
  document["points"] = points;
  document["iterations"] = iterations;
  document["converged"] = converged;
  json noise = {{"model", std::string(kinetics::NoiseName(quality.noise))}};
  // The scatter model carries σ²(I) = a² + b·I + (c·I)², so that a reader can recompute weights.
  if (quality.noise.kind == kinetics::TNoiseModel::TKind::Scatter) {
    noise["a"] = quality.noise.a;
    noise["b"] = quality.noise.b;
    noise["c"] = quality.noise.c;
  }
  document["noise"] = noise;
  document["chi2_reduced"] = quality.chi2Reduced;
  document["AIC"] = quality.aic;
  document["BIC"] = quality.bic;
  document["adequate"] = quality.adequate;
  document["warnings"] = quality.warnings;
}

// Builds the component objects for both DeconvolutionJson and GlobalDeconvolutionJson, so a key
// changed here changes in both documents.
json ComponentsJson(std::span<const kinetics::TComponent> components,
                    const kinetics::TDeconvolutionOptions& options) {
  // Decides "b_err" alone: b itself is written for every order, but its error is a figure only
  // where the order is general.
  const bool general = options.model.order == kinetics::TOrder::General;
  const bool amperes = !options.arbitraryUnits;
  json list = json::array();
  for (std::size_t k = 0; k < components.size(); ++k) {
    const kinetics::TComponent& c = components[k];
    const kinetics::TFixedParameters& held = c.fixed;
    // A parameter a constraint held has no error: null, and its name under "fixed".
    const auto error = [](double value, bool fixed) { return fixed ? json(nullptr) : json(value); };
    // Peaks count from 1, so components[0] is "peak" 1. "b_err" needs both general order and a b
    // that was not held. "lnVt_err" follows the flag of Vt, since holding Vt holds its logarithm
    // too. Im and area have no flag of their own, so their errors go out as they stand.
    json component = {{"peak", k + 1},
                      {"Tm", c.Tm},
                      {"Im", c.Im},
                      {"Et", c.Et},
                      {"Et_err", error(c.EtError, held.Et)},
                      {"Vt", c.Vt},
                      {"Vt_err", error(c.VtError, held.Vt)},
                      {"b", c.b},
                      {"b_err", general ? error(c.bError, held.b) : json(nullptr)},
                      {"Nt", Applies(c.Nt, amperes)},
                      {"Nt_err", Applies(c.NtError, amperes)},
                      {"area", c.area},
                      {"Tm_err", error(c.TmError, held.Tm)},
                      {"Im_err", c.ImError},
                      {"area_err", c.areaError},
                      {"lnVt_err", error(c.logVtError, held.Vt)}};
    // Collects the held names in the order Tm, Et, Vt, b: with Et and b held it is ["Et", "b"]. A
    // held b is listed whatever the order of the model.
    json fixed = json::array();
    // std::pair deduces const char* from each literal, so the four pairs have one type although
    // "Tm" and "b" differ in length; the braced list needs that.
    for (const auto& [name, isFixed] : {std::pair{"Tm", held.Tm}, std::pair{"Et", held.Et},
                                        std::pair{"Vt", held.Vt}, std::pair{"b", held.b}})
      if (isFixed) fixed.push_back(name);
    // The key is left out when nothing was held, so a reader has to test for it before using it.
    if (!fixed.empty()) component["fixed"] = fixed;
    list.push_back(component);
  }
  return list;
}

}  // namespace

// Stores a row column by column, keeping every vector as long as T, so that index n means the same
// row in each of them.
void TRowColumns::Add(const tsc::TTscRow& row, std::span<const double> rowParts) {
  // An empty T marks the first row, which fixes the number of part columns. This has to run before
  // T.push_back, or the columns would never be created.
  if (T.empty()) parts.resize(rowParts.size());
  // Later rows must bring as many parts as the first, because the loop below indexes rowParts by
  // the number of columns.
  assert(rowParts.size() == parts.size());
  T.push_back(row.T);
  I.push_back(row.I);
  Ipk.push_back(row.Ipk);
  Tpk.push_back(row.Tpk);
  for (std::size_t k = 0; k < parts.size(); ++k) parts[k].push_back(rowParts[k]);
}

json RowsJson(const TRowColumns& rows) {
  // Without any rows these are four empty arrays, so the keys exist even for an empty scan.
  json columns = {{"T", rows.T}, {"I", rows.I}, {"Ipk", rows.Ipk}, {"Tpk", rows.Tpk}};
  // Column names count from 1 as in RowsHeader: parts[0] becomes "I_1". A scan without parts gets
  // no such key.
  for (std::size_t k = 0; k < rows.parts.size(); ++k)
    columns["I_" + std::to_string(k + 1)] = rows.parts[k];
  return {{"rows", columns}};
}

// Keeps a step whose peak lacks figures: its Tstop stays, with null for what is missing, so the
// list has one entry per step given.
json CleaningJson(std::span<const kinetics::TCleaningStep> steps) {
  json list = json::array();
  for (const kinetics::TCleaningStep& step : steps)
    list.push_back({{"Tstop", step.Tstop},
                    {"Tm", Value(step.peak.Tm)},
                    {"Im", Value(step.peak.Im)},
                    {"E_rise", Value(step.peak.ERise)}});
  return {{"steps", list}};
}

json AnalysisJson(const kinetics::TPeakAnalysis& analysis) {
  // An explicit object, since a default json would be null until its first key is set.
  json document = json::object();
  // field.member is a pointer to member that picks the figure out of the analysis, so a figure
  // added to kFigureFields appears here without a change. Only the value is written; the reason
  // for a missing one comes from MissingFigures.
  for (const kinetics::TFigureField& field : kinetics::kFigureFields)
    document[std::string(field.name)] = Value((analysis.*field.member).value);
  return document;
}

json MeasuredAnalysisJson(const kinetics::TMeasuredPeak& analysis) {
  json document = {{"smoothing", Value(analysis.smoothing)}};
  // Figures and errors are read through the same member pointer, so a name and its "_err" key
  // cannot come from different figures.
  for (const kinetics::TFigureField& field : kinetics::kFigureFields) {
    const std::string name(field.name);
    document[name] = Value((analysis.figures.*field.member).value);
    document[name + "_err"] = Value((analysis.errors.*field.member).value);
  }
  return document;
}

json RatesEstimateJson(const kinetics::THeatingRateEstimate& estimate,
                       const kinetics::THeatingRateErrors& errors) {
  return {{"Et", estimate.Et}, {"Et_err", errors.Et}, {"Vt", estimate.Vt}, {"Vt_err", errors.Vt}};
}

json RatesJson(std::span<const double> rates, std::span<const kinetics::TRatePeak> peaks,
               const kinetics::THeatingRateEstimate& estimate) {
  // The two spans run in parallel: rates[k] is the rate that gave peaks[k], and the loop reads
  // rates by the index of peaks.
  assert(rates.size() == peaks.size());
  json list = json::array();
  for (std::size_t k = 0; k < peaks.size(); ++k)
    list.push_back({{"B", rates[k]}, {"Tm", peaks[k].Tm}});
  return {{"peaks", list}, {"Et", estimate.Et}, {"Vt", estimate.Vt}};
}

// Turns the flat row-by-row list into nested arrays, always names.size() rows of names.size()
// entries, even if the list is shorter.
json CorrelationJson(std::span<const std::string> names, std::span<const double> correlations) {
  const std::size_t n = names.size();
  json matrix = json::array();
  for (std::size_t row = 0; row < n; ++row) {
    json line = json::array();
    // A result without its matrix says nothing about any pair, as the text table says NaN.
    for (std::size_t column = 0; column < n; ++column) {
      // With three names, row 1 and column 2 give 1 * 3 + 2 = 5, the sixth number of the list.
      const std::size_t at = row * n + column;
      line.push_back(at < correlations.size() ? correlations[at]
                                              : std::numeric_limits<double>::quiet_NaN());
    }
    matrix.push_back(line);
  }
  return {{"names", json(std::vector<std::string>(names.begin(), names.end()))},
          {"matrix", matrix}};
}

json FitRangeJson(double from, double to, std::size_t kept, std::size_t all) {
  return {{"from", from}, {"to", to}, {"points_kept", kept}, {"points_in_file", all}};
}

json FitJson(const kinetics::TFitResult& fit, const kinetics::TFitOptions& options) {
  json parameters = json::array();
  for (const kinetics::TFitParameter& p : fit.parameters) {
    // Currents in any unit say nothing about the number of carriers.
    const bool applies = !(options.arbitraryUnits && std::string_view(p.name) == "Nt");
    // The entry for Nt stays in the list with its name and two nulls, so the positions of the
    // parameters do not depend on the unit.
    parameters.push_back({{"name", p.name},
                          {"value", Applies(p.value, applies)},
                          {"error", Applies(p.stdError, applies)}});
  }
  const kinetics::TComponent& c = fit.component;
  json document = {{"parameters", parameters}};
  AddVerdict(document, fit.rms, fit.points, fit.iterations, fit.Converged(), fit.quality);
  document["Tm"] = c.Tm;
  document["Tm_err"] = c.TmError;
  document["Im"] = c.Im;
  document["Im_err"] = c.ImError;
  document["area"] = c.area;
  document["area_err"] = c.areaError;
  // The logarithm is formed here from Vt, while its error comes ready from the fit. A Vt of 0
  // gives minus infinity, which is dumped as null.
  document["lnVt"] = std::log(c.Vt);
  document["lnVt_err"] = c.logVtError;
  // The key is absent without background parameters, whereas DeconvolutionJson always writes it.
  // The model's name comes from the options here, so they must be those the fit ran with.
  if (!fit.backgroundParameters.empty())
    document["background"] = BackgroundJson(options.background, fit.backgroundParameters);
  document["correlations"] = CorrelationJson(fit.parameterNames, fit.correlations);
  return document;
}

json DeconvolutionJson(const kinetics::TDeconvolution& fit,
                       const kinetics::TDeconvolutionOptions& options) {
  json document = {{"components", ComponentsJson(fit.components, options)},
                   {"background", BackgroundJson(fit.background, fit.backgroundParameters)},
                   {"FOM", fit.fom}};
  AddVerdict(document, fit.rms, fit.points, fit.iterations, fit.Converged(), fit.quality);
  document["correlations"] = CorrelationJson(fit.parameterNames, fit.correlations);
  return document;
}

json GlobalDeconvolutionJson(const kinetics::TGlobalDeconvolution& fit,
                             std::span<const std::string> files,
                             const kinetics::TDeconvolutionOptions& options) {
  const bool amperes = !options.arbitraryUnits;
  json curves = json::array();
  // c indexes both the fit's curves and files, so files needs a name for each curve, in the same
  // order.
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    const kinetics::TCurveFit& curve = fit.curves[c];
    json amounts = json::array();
    // Only what differs from curve to curve goes here; the shared Et, Vt and b stand once, under
    // "components".
    for (std::size_t k = 0; k < curve.components.size(); ++k) {
      const kinetics::TComponent& a = curve.components[k];
      amounts.push_back({{"peak", k + 1},
                         {"Tm", a.Tm},
                         {"Im", a.Im},
                         {"Nt", Applies(a.Nt, amperes)},
                         {"Nt_err", Applies(a.NtError, amperes)},
                         {"area", a.area}});
    }
    // The background's model is common to all curves, but its parameters are the curve's own.
    // "FOM" here is this curve's figure; the one at the top level covers the whole fit.
    curves.push_back({{"curve", c + 1},
                      {"file", files[c]},
                      {"beta", curve.beta},
                      {"points", curve.points},
                      {"FOM", curve.fom},
                      {"amounts", amounts},
                      {"background", BackgroundJson(fit.background, curve.backgroundParameters)}});
  }
  json document = {{"components", ComponentsJson(fit.components, options)},
                   {"curves", curves},
                   {"FOM", fit.fom}};
  // These closing figures describe the joint fit, so "points" here is the fit's own count, not
  // that of one curve.
  AddVerdict(document, fit.rms, fit.points, fit.iterations, fit.Converged(), fit.quality);
  document["correlations"] = CorrelationJson(fit.parameterNames, fit.correlations);
  return document;
}

}  // namespace report
