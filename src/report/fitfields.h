// The fields of the fit results, one table per part of a result: the name each output gives a
// field, its unit, and how it is read from the result. The text tables, the JSON, the Python
// dicts and the analysis window read these tables, so no two of them can disagree on a field.
// Qt-free; reads kinetics' results and computes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kinetics/deconvolution.h"
#include "kinetics/fit.h"
#include "kinetics/fitbase.h"
#include "kinetics/globalfit.h"

namespace report {

// The name of a field in each output: the text table's column header or line name, the JSON key,
// the Python dict key. Empty where that output does not show the field.
struct TFieldNames {
  std::string_view text;
  std::string_view json;
  std::string_view python;
};

// The unit the tables give for a figure in the curve's current: amperes, or the curve's own unit
// with arbitrary units (UnitWith puts that unit in its place).
inline constexpr std::string_view kCurrentUnit = "A";

// unit with a leading kCurrentUnit replaced by currentUnit ("A·K" → "任意単位·K").
std::string UnitWith(std::string_view unit, std::string_view currentUnit);

// When a component's figure applies: always, only in a general-order fit (the error of b: first
// and second order fix b), only with currents in amperes (the number of carriers).
enum class TApplies { Always, GeneralOrder, Amperes };

// What a component's figure is in one result: its number; not applicable ("-" in text, null in
// JSON, None in Python); or the error of a parameter a constraint held ("fixed" in text, null in
// JSON and NaN in Python, the parameter's name in the component's "fixed" list in both).
enum class TFieldState { Value, NotApplicable, Held };

// One figure of a fitted component (a value or a standard error).
struct TComponentField {
  TFieldNames names;
  std::string_view unit;  // "" for pure numbers; see kCurrentUnit
  double kinetics::TComponent::*member;
  TApplies applies = TApplies::Always;
  // For an error: the parameter whose being held leaves it without one; nullptr for none.
  bool kinetics::TFixedParameters::*heldBy = nullptr;
};

// The components' figures in the order of the deconvolution table's columns after "peak". New
// columns go after the last, so that scripts reading the first twelve keep working.
inline constexpr std::array<TComponentField, 15> kComponentFields{{
    {{"Tm", "Tm", "Tm"}, "K", &kinetics::TComponent::Tm},
    {{"Im", "Im", "Im"}, kCurrentUnit, &kinetics::TComponent::Im},
    {{"Et", "Et", "Et"}, "eV", &kinetics::TComponent::Et},
    {{"Et_err", "Et_err", "Et_err"}, "eV", &kinetics::TComponent::EtError, TApplies::Always,
     &kinetics::TFixedParameters::Et},
    {{"Vt", "Vt", "Vt"}, "Hz", &kinetics::TComponent::Vt},
    {{"Vt_err", "Vt_err", "Vt_err"}, "Hz", &kinetics::TComponent::VtError, TApplies::Always,
     &kinetics::TFixedParameters::Vt},
    {{"b", "b", "b"}, "", &kinetics::TComponent::b},
    {{"b_err", "b_err", "b_err"}, "", &kinetics::TComponent::bError, TApplies::GeneralOrder,
     &kinetics::TFixedParameters::b},
    {{"Nt", "Nt", "Nt"}, "cm-2", &kinetics::TComponent::Nt, TApplies::Amperes},
    {{"Nt_err", "Nt_err", "Nt_err"}, "cm-2", &kinetics::TComponent::NtError, TApplies::Amperes},
    {{"area", "area", "area"}, "A·K", &kinetics::TComponent::area},
    {{"Tm_err", "Tm_err", "Tm_err"}, "K", &kinetics::TComponent::TmError, TApplies::Always,
     &kinetics::TFixedParameters::Tm},
    {{"Im_err", "Im_err", "Im_err"}, kCurrentUnit, &kinetics::TComponent::ImError},
    {{"area_err", "area_err", "area_err"}, "A·K", &kinetics::TComponent::areaError},
    {{"lnVt_err", "lnVt_err", "lnVt_err"}, "", &kinetics::TComponent::logVtError,
     TApplies::Always, &kinetics::TFixedParameters::Vt},
}};

// What a joint fit gives each component on each curve, in the order of the text's "amount" lines
// (after the curve's and the component's numbers).
// The errors come from the whole fit's covariance; they follow the figures that scripts have
// always read first.
inline constexpr std::array<TComponentField, 8> kAmountFields{{
    {{"Tm", "Tm", "Tm"}, "K", &kinetics::TComponent::Tm},
    {{"Im", "Im", "Im"}, kCurrentUnit, &kinetics::TComponent::Im},
    {{"Nt", "Nt", "Nt"}, "cm-2", &kinetics::TComponent::Nt, TApplies::Amperes},
    {{"Nt_err", "Nt_err", "Nt_err"}, "cm-2", &kinetics::TComponent::NtError, TApplies::Amperes},
    {{"area", "area", "area"}, "A·K", &kinetics::TComponent::area},
    {{"Tm_err", "Tm_err", "Tm_err"}, "K", &kinetics::TComponent::TmError},
    {{"Im_err", "Im_err", "Im_err"}, kCurrentUnit, &kinetics::TComponent::ImError},
    {{"area_err", "area_err", "area_err"}, "A·K", &kinetics::TComponent::areaError},
}};

// The parameters a constraint may hold, by the name the "fixed" lists give them, in their order.
struct THeldField {
  std::string_view name;
  bool kinetics::TFixedParameters::*member;
};
inline constexpr std::array<THeldField, 4> kHeldFields{{
    {"Tm", &kinetics::TFixedParameters::Tm},
    {"Et", &kinetics::TFixedParameters::Et},
    {"Vt", &kinetics::TFixedParameters::Vt},
    {"b", &kinetics::TFixedParameters::b},
}};

// Whether a figure that applies as given applies to a fit run with options.
bool Applies(TApplies applies, const kinetics::TDeconvolutionOptions& options);
// What field is in component c of a fit run with options; not applicable before held.
TFieldState StateOf(const TComponentField& field, const kinetics::TComponent& c,
                    const kinetics::TDeconvolutionOptions& options);
// The names of the parameters a constraint held, in the order of kHeldFields.
std::vector<std::string_view> HeldNames(const kinetics::TFixedParameters& fixed);
// Whether kComponentFields has a field whose text header is name (a check a constant expression
// can make under every compiler's sanitizers, which refuse comparing an element's address with
// nullptr there).
constexpr bool HasComponentField(std::string_view name) {
  for (const TComponentField& field : kComponentFields)
    if (field.names.text == name) return true;
  return false;
}
// The field of kComponentFields whose text header is name; nullptr for none.
constexpr const TComponentField* ComponentField(std::string_view name) {
  for (const TComponentField& field : kComponentFields)
    if (field.names.text == name) return &field;
  return nullptr;
}

// A field of a fit's summary as each output renders it: a number, a count, yes or no, a text, a
// list of texts (one text line each), or the noise model the residuals were weighted by.
using TFieldValue = std::variant<double, long long, bool, std::string, std::vector<std::string>,
                                 kinetics::TNoiseModel>;

// What every fit says about itself after its own figures.
struct TFitSummary {
  std::optional<double> fom;  // %; the one-peak fit reports none
  double rms = 0;
  std::size_t points = 0;
  int iterations = 0;
  bool converged = false;
  const kinetics::TFitQuality* quality = nullptr;
};
// The summary of each kind of fit result (which must outlive it).
TFitSummary SummaryOf(const kinetics::TDeconvolution& fit);
TFitSummary SummaryOf(const kinetics::TGlobalDeconvolution& fit);
TFitSummary SummaryOf(const kinetics::TFitResult& fit);

// One field of a summary; read gives nothing when the result has no such field. A field that
// every result has, whether or not it applies, is null in JSON and None in Python where read
// gives nothing (the text leaves its line out).
struct TSummaryField {
  TFieldNames names;
  std::string_view unit;
  std::optional<TFieldValue> (*read)(const TFitSummary& summary);
  bool nullWhenAbsent = false;
};

// The closing figures, in the order the text and JSON give them: FOM, rms, points, iterations,
// converged.
extern const std::array<TSummaryField, 5> kClosingFields;
// The quality, in the order the text and JSON give them: the noise, χ²/ν, AIC, BIC, adequate,
// the verdict on the misfit (within-noise, good-fom, poor) and the warnings, then what Python
// alone gives: the points left out and the residual waves; last the factor the errors were
// widened by beyond the noise ("errors scaled", only where they were).
extern const std::array<TSummaryField, 10> kQualityFields;
// The Python keys of Deconvolution.quality in the order its dict has always had, each a key of
// kClosingFields or kQualityFields.
inline constexpr std::array<std::string_view, 11> kPythonQualityKeys{
    "fom", "chi2_reduced", "aic", "bic", "adequate", "warnings", "noise", "left_out",
    "residual_waves", "verdict", "errors_scaled"};
// The field of kClosingFields or kQualityFields whose Python key is key; nullptr for none.
const TSummaryField* SummaryFieldByPythonKey(std::string_view key);

// One curve of a joint fit, with its place and the file it was read from.
struct TCurveView {
  std::size_t index = 0;  // 0-based
  const std::string* file = nullptr;
  const kinetics::TCurveFit* fit = nullptr;
};
struct TCurveField {
  TFieldNames names;
  std::string_view unit;
  TFieldValue (*read)(const TCurveView& curve);
};
// A joint fit's curve, in the order of the text's "curve" lines: its number (1-based), file,
// heating rate, points, FOM and the noise model of its own residuals.
extern const std::array<TCurveField, 6> kCurveFields;

// One parameter of a background: its name, value and standard error.
struct TBackgroundField {
  TFieldNames names;
  TFieldValue (*read)(const kinetics::TBackgroundParameter& parameter);
};
extern const std::array<TBackgroundField, 3> kBackgroundFields;

}  // namespace report
