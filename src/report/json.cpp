// The results as JSON: each figure under the name its text report gives it. A NaN or infinite
// double is written as null by nlohmann's dump, which is what a figure without a value says.
#include "report/json.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

#include "report/fitfields.h"

namespace report {

using nlohmann::json;

namespace {

// The test is on the optional, not on the number, so a figure of 0 is written as 0 and an empty
// optional becomes null.
json Value(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// A figure that does not apply is null, never a number that looks like one.
json Applies(double value, bool applies) { return applies ? json(value) : json(nullptr); }

// A value as JSON: the noise model as its name with the scatter model's a, b and c of
// σ²(I) = a² + b·I + (c·I)² + (dT·dI/dT)² + step(I)²/12, its neighbour correlations and its
// printed digits and step, so that a reader can recompute the weights.
json ValueJson(const TFieldValue& value) {
  struct TVisit {
    json operator()(double v) const { return v; }
    json operator()(long long v) const { return v; }
    json operator()(bool v) const { return v; }
    json operator()(const std::string& v) const { return v; }
    json operator()(const std::vector<std::string>& v) const { return v; }
    json operator()(const kinetics::TNoiseModel& noise) const {
      json object = {{"model", std::string(kinetics::NoiseName(noise))}};
      if (noise.kind == kinetics::TNoiseModel::TKind::Scatter) {
        object["a"] = noise.a;
        object["b"] = noise.b;
        object["c"] = noise.c;
        object["dT"] = noise.jitter;
        object["rho1"] = noise.rho1;
        object["rho2"] = noise.rho2;
        object["digits"] = noise.digits;
        object["step"] = noise.step;
      }
      return object;
    }
  };
  return std::visit(TVisit{}, value);
}

json BackgroundJson(kinetics::TBackground background,
                    std::span<const kinetics::TBackgroundParameter> parameters) {
  json list = json::array();
  for (const kinetics::TBackgroundParameter& p : parameters) {
    json parameter = json::object();
    for (const TBackgroundField& field : kBackgroundFields)
      if (!field.names.json.empty()) parameter[std::string(field.names.json)] = ValueJson(field.read(p));
    list.push_back(parameter);
  }
  return {{"model", std::string(kinetics::BackgroundName(background))}, {"parameters", list}};
}

// The closing figures and the quality, after a fit's own figures.
void AddSummary(json& document, const TFitSummary& summary) {
  for (const std::span<const TSummaryField> table :
       {std::span<const TSummaryField>(kClosingFields), std::span<const TSummaryField>(kQualityFields)})
    for (const TSummaryField& field : table) {
      if (field.names.json.empty()) continue;
      if (const std::optional<TFieldValue> value = field.read(summary))
        document[std::string(field.names.json)] = ValueJson(*value);
      else if (field.nullWhenAbsent)
        document[std::string(field.names.json)] = nullptr;
    }
}

// One object per component, "peak" its number: a figure that does not apply, or the error of a
// parameter a constraint held, is null; with listHeld, the held parameters' names are under
// "fixed" (the amounts of a joint fit have none: constraints hold the shared parameters).
json ComponentsJson(std::span<const kinetics::TComponent> components,
                    std::span<const TComponentField> fields,
                    const kinetics::TDeconvolutionOptions& options, bool listHeld) {
  json list = json::array();
  for (std::size_t k = 0; k < components.size(); ++k) {
    const kinetics::TComponent& c = components[k];
    json component = {{"peak", k + 1}};
    for (const TComponentField& field : fields) {
      if (field.names.json.empty()) continue;
      component[std::string(field.names.json)] =
          StateOf(field, c, options) == TFieldState::Value ? json(c.*field.member) : json(nullptr);
    }
    const std::vector<std::string_view> held = HeldNames(c.fixed);
    if (listHeld && !held.empty()) component["fixed"] = std::vector<std::string>(held.begin(), held.end());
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
    parameters.push_back({{"name", p.name},
                          {"value", Applies(p.value, applies)},
                          {"error", Applies(p.stdError, applies)}});
  }
  const kinetics::TComponent& c = fit.component;
  json document = {{"parameters", parameters}};
  AddSummary(document, SummaryOf(fit));
  document["Tm"] = c.Tm;
  document["Tm_err"] = c.TmError;
  document["Im"] = c.Im;
  document["Im_err"] = c.ImError;
  document["area"] = c.area;
  document["area_err"] = c.areaError;
  document["lnVt"] = std::log(c.Vt);
  document["lnVt_err"] = c.logVtError;
  if (!fit.backgroundParameters.empty())
    document["background"] = BackgroundJson(options.background, fit.backgroundParameters);
  document["correlations"] = CorrelationJson(fit.parameterNames, fit.correlations);
  return document;
}

json DeconvolutionJson(const kinetics::TDeconvolution& fit,
                       const kinetics::TDeconvolutionOptions& options) {
  json document = {{"components", ComponentsJson(fit.components, kComponentFields, options, true)},
                   {"background", BackgroundJson(fit.background, fit.backgroundParameters)}};
  AddSummary(document, SummaryOf(fit));
  document["correlations"] = CorrelationJson(fit.parameterNames, fit.correlations);
  return document;
}

json GlobalDeconvolutionJson(const kinetics::TGlobalDeconvolution& fit,
                             std::span<const std::string> files,
                             const kinetics::TDeconvolutionOptions& options) {
  json curves = json::array();
  for (std::size_t c = 0; c < fit.curves.size(); ++c) {
    const TCurveView view{c, &files[c], &fit.curves[c]};
    json curve = json::object();
    for (const TCurveField& field : kCurveFields)
      if (!field.names.json.empty()) curve[std::string(field.names.json)] = ValueJson(field.read(view));
    curve["amounts"] = ComponentsJson(fit.curves[c].components, kAmountFields, options, false);
    curve["background"] = BackgroundJson(fit.background, fit.curves[c].backgroundParameters);
    curves.push_back(curve);
  }
  json document = {{"components", ComponentsJson(fit.components, kComponentFields, options, true)},
                   {"curves", curves}};
  AddSummary(document, SummaryOf(fit));
  document["correlations"] = CorrelationJson(fit.parameterNames, fit.correlations);
  return document;
}

}  // namespace report
