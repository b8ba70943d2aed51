// The fit results' field tables and the rules that read them.
#include "report/fitfields.h"

#include <initializer_list>

namespace report {

namespace {

using TMaybe = std::optional<TFieldValue>;

// Counts are shown as integers by every output: as long long, whatever type the result keeps.
long long Count(std::size_t count) { return static_cast<long long>(count); }

}  // namespace

// Only a leading match counts, and what follows the first kCurrentUnit.size() characters is kept:
// with currentUnit "nA", "A·K" becomes "nA·K" and a bare "A" becomes "nA". Units such as "K", "eV"
// or the empty string come back unchanged.
std::string UnitWith(std::string_view unit, std::string_view currentUnit) {
  if (!unit.starts_with(kCurrentUnit)) return std::string(unit);
  return std::string(currentUnit) + std::string(unit.substr(kCurrentUnit.size()));
}

bool Applies(TApplies applies, const kinetics::TDeconvolutionOptions& options) {
  switch (applies) {
    case TApplies::Always:
      return true;
    case TApplies::GeneralOrder:
      return options.model.order == kinetics::TOrder::General;
    case TApplies::Amperes:
      // Currents in any unit say nothing about the number of carriers.
      return !options.arbitraryUnits;
  }
  // Reached only by a value outside the enumeration, since each enumerator returns from its own
  // case.
  return true;
}

// Applicability is tested first, so b_err of a first-order fit is NotApplicable even where
// c.fixed.b is set.
TFieldState StateOf(const TComponentField& field, const kinetics::TComponent& c,
                    const kinetics::TDeconvolutionOptions& options) {
  if (!Applies(field.applies, options)) return TFieldState::NotApplicable;
  // A parameter a constraint held has no error to speak of.
  if (field.heldBy != nullptr && c.fixed.*field.heldBy) return TFieldState::Held;
  // A figure without heldBy ends here even when its parameter was held: a held Tm still shows its
  // number, and only Tm_err becomes Held.
  return TFieldState::Value;
}

// The views refer to the string literals in kHeldFields, so they stay valid after fixed is gone.
// With Et and b held the result is "Et", "b"; with nothing held it is empty.
std::vector<std::string_view> HeldNames(const kinetics::TFixedParameters& fixed) {
  std::vector<std::string_view> names;
  for (const THeldField& field : kHeldFields)
    if (fixed.*field.member) names.push_back(field.name);
  return names;
}

// The values are matched to TFitSummary's members by position, so a reordering there must be
// repeated in all three overloads. The quality is pointed to, not copied.
TFitSummary SummaryOf(const kinetics::TDeconvolution& fit) {
  return {fit.fom, fit.rms, fit.points, fit.iterations, fit.Converged(), &fit.quality};
}

TFitSummary SummaryOf(const kinetics::TGlobalDeconvolution& fit) {
  return {fit.fom, fit.rms, fit.points, fit.iterations, fit.Converged(), &fit.quality};
}

// The empty first value makes the FOM reader below return nothing for this kind of fit.
TFitSummary SummaryOf(const kinetics::TFitResult& fit) {
  return {std::nullopt, fit.rms, fit.points, fit.iterations, fit.Converged(), &fit.quality};
}

const std::array<TSummaryField, 5> kClosingFields{{
    {{"FOM", "FOM", "fom"},
     "%",
     [](const TFitSummary& s) { return s.fom ? TMaybe(*s.fom) : std::nullopt; }},
    // The rms is in the unit the residuals were weighted in (of ln I for relative weights).
    {{"rms", "rms", ""}, "", [](const TFitSummary& s) { return TMaybe(s.rms); }},
    {{"points", "points", ""}, "", [](const TFitSummary& s) { return TMaybe(Count(s.points)); }},
    {{"iterations", "iterations", ""},
     "",
     [](const TFitSummary& s) { return TMaybe(static_cast<long long>(s.iterations)); }},
    {{"converged", "converged", ""}, "", [](const TFitSummary& s) { return TMaybe(s.converged); }},
}};

// The readers follow s.quality without a null check, so a summary must come from SummaryOf or have
// that pointer set before it reaches this table.
const std::array<TSummaryField, 10> kQualityFields{{
    {{"noise", "noise", "noise"},
     "",
     [](const TFitSummary& s) { return TMaybe(s.quality->noise); }},
    {{"chi2_reduced", "chi2_reduced", "chi2_reduced"},
     "",
     [](const TFitSummary& s) { return TMaybe(s.quality->chi2Reduced); }},
    {{"AIC", "AIC", "aic"}, "", [](const TFitSummary& s) { return TMaybe(s.quality->aic); }},
    {{"BIC", "BIC", "bic"}, "", [](const TFitSummary& s) { return TMaybe(s.quality->bic); }},
    {{"adequate", "adequate", "adequate"},
     "",
     [](const TFitSummary& s) { return TMaybe(s.quality->adequate); }},
    {{"verdict", "verdict", "verdict"},
     "",
     [](const TFitSummary& s) {
       // The name is turned into a std::string so that the variant holds it as text of its own.
       return s.quality->verdict
                  ? TMaybe(std::string(kinetics::VerdictName(*s.quality->verdict)))
                  : std::nullopt;
     }},
    // The text gives one "warning" line per warning.
    {{"warning", "warnings", "warnings"},
     "",
     [](const TFitSummary& s) { return TMaybe(s.quality->warnings); }},
    {{"", "", "left_out"},
     "",
     [](const TFitSummary& s) { return TMaybe(Count(s.quality->leftOut)); }},
    {{"", "", "residual_waves"},
     "",
     [](const TFitSummary& s) { return TMaybe(s.quality->residualWaves); }},
    {{"errors scaled", "errors_scaled", "errors_scaled"},
     "",
     [](const TFitSummary& s) {
       // Empty when no factor was set; the true that closes this entry then keeps the field as a
       // null instead of dropping it.
       return s.quality->errorsScaled ? TMaybe(*s.quality->errorsScaled) : std::nullopt;
     },
     true},
}};

// The closing fields are searched first, so they win if a key is ever in both tables. An empty key
// is not "none": it matches rms, the first entry with an empty Python name.
const TSummaryField* SummaryFieldByPythonKey(std::string_view key) {
  // Spans give the arrays of 5 and 10 entries one type to loop over. They only view the tables, so
  // the returned address outlives the list.
  for (const std::span<const TSummaryField> table :
       {std::span<const TSummaryField>(kClosingFields), std::span<const TSummaryField>(kQualityFields)})
    for (const TSummaryField& field : table)
      if (field.names.python == key) return &field;
  return nullptr;
}

// These readers return a plain value, so a curve field cannot be absent, and both file and fit
// must be set. The index is shifted for display: 0 is shown as 1.
const std::array<TCurveField, 6> kCurveFields{{
    {{"index", "curve", ""}, "", [](const TCurveView& c) { return TFieldValue(Count(c.index + 1)); }},
    {{"file", "file", "name"}, "", [](const TCurveView& c) { return TFieldValue(*c.file); }},
    {{"beta", "beta", "beta"}, "K/s", [](const TCurveView& c) { return TFieldValue(c.fit->beta); }},
    {{"points", "points", "points"},
     "",
     [](const TCurveView& c) { return TFieldValue(Count(c.fit->points)); }},
    {{"FOM", "FOM", "fom"}, "%", [](const TCurveView& c) { return TFieldValue(c.fit->fom); }},
    {{"noise", "noise", "noise"}, "", [](const TCurveView& c) { return TFieldValue(c.fit->noise); }},
}};

// Unlike the tables above, these entries carry no unit, because TBackgroundField has no member for
// one.
const std::array<TBackgroundField, 3> kBackgroundFields{{
    {{"name", "name", "name"},
     [](const kinetics::TBackgroundParameter& p) { return TFieldValue(p.name); }},
    {{"value", "value", "value"},
     [](const kinetics::TBackgroundParameter& p) { return TFieldValue(p.value); }},
    {{"error", "error", "error"},
     [](const kinetics::TBackgroundParameter& p) { return TFieldValue(p.error); }},
}};

}  // namespace report
