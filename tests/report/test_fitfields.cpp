// The fit results' field tables as the outputs read them: one rule for a held parameter's error
// and for a figure that does not apply in the text table and the JSON, every field of the tables
// under its name in both, and the units with the curve's current unit in place. The results are
// built by hand so that every expected text is known.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "report/fitfields.h"
#include "report/fits.h"
#include "report/json.h"

namespace {

using nlohmann::json;
using report::TFieldState;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const report::TTextStyle kTabs{'\t', "."};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// A component whose every figure is a different number, so that a cell shows which it read.
kinetics::TComponent Component() {
  kinetics::TComponent c;
  c.Tm = 350.5;
  c.Im = 1.5e-10;
  c.Et = 0.8;
  c.EtError = 0.01;
  c.Vt = 1e10;
  c.VtError = 2e8;
  c.b = 1.5;
  c.bError = 0.05;
  c.Nt = 2e12;
  c.NtError = 1e11;
  c.area = 3.25;
  c.TmError = 0.5;
  c.ImError = 2e-12;
  c.areaError = 0.125;
  c.logVtError = 0.02;
  c.trap = {0.8, 1e10, 2e12, 300, 420, 2, 1};
  return c;
}

kinetics::TDeconvolutionOptions Options(kinetics::TOrder order, bool arbitraryUnits) {
  kinetics::TDeconvolutionOptions options;
  options.model.order = order;
  options.arbitraryUnits = arbitraryUnits;
  return options;
}

// A held parameter's errors read "fixed" in the text and null in JSON, whose "fixed" list names
// the parameter; a figure that does not apply is "-" and null, and that comes first. Every other
// field is the component's number in both.
TEST(FitFields, HeldAndNotApplicableAreOneRuleInTextAndJson) {
  const struct {
    const char* name;
    kinetics::TFixedParameters fixed;
    kinetics::TOrder order;
    bool arbitraryUnits;
    std::vector<std::string> heldColumns;
    std::vector<std::string> dashColumns;
    std::vector<std::string> fixedList;
  } cases[] = {
      {"nothing held, general order in amperes", {}, kinetics::TOrder::General, false, {}, {}, {}},
      {"held Tm", {.Tm = true}, kinetics::TOrder::General, false, {"Tm_err"}, {}, {"Tm"}},
      {"held Et", {.Et = true}, kinetics::TOrder::General, false, {"Et_err"}, {}, {"Et"}},
      {"held Vt has neither error", {.Vt = true}, kinetics::TOrder::General, false,
       {"Vt_err", "lnVt_err"}, {}, {"Vt"}},
      {"held b", {.b = true}, kinetics::TOrder::General, false, {"b_err"}, {}, {"b"}},
      {"held Et and b, in the list's order", {.Et = true, .b = true}, kinetics::TOrder::General,
       false, {"Et_err", "b_err"}, {}, {"Et", "b"}},
      {"first order has no b error, held or not", {.b = true}, kinetics::TOrder::First, false, {},
       {"b_err"}, {"b"}},
      {"arbitrary units have no Nt", {.Et = true}, kinetics::TOrder::Second, true, {"Et_err"},
       {"b_err", "Nt", "Nt_err"}, {"Et"}},
  };
  std::vector<std::string> header = {"peak"};
  for (const report::TComponentField& field : report::kComponentFields)
    header.emplace_back(field.names.text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kinetics::TDeconvolution fit;
    fit.components = {Component()};
    fit.components[0].fixed = c.fixed;
    const kinetics::TDeconvolutionOptions options = Options(c.order, c.arbitraryUnits);
    const std::vector<std::string> lines = Split(report::DeconvolutionTable(fit, options, kTabs), '\n');
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Split(lines[0], '\t'), header);
    const std::vector<std::string> cells = Split(lines[1], '\t');
    ASSERT_EQ(cells.size(), header.size());
    const json component = report::DeconvolutionJson(fit, options).at("components").at(0);
    EXPECT_EQ(component.at("peak"), 1);
    for (std::size_t k = 0; k < report::kComponentFields.size(); ++k) {
      const report::TComponentField& field = report::kComponentFields[k];
      const std::string name(field.names.text);
      SCOPED_TRACE(name);
      const auto among = [&name](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
      };
      const TFieldState state = among(c.dashColumns)   ? TFieldState::NotApplicable
                                : among(c.heldColumns) ? TFieldState::Held
                                                       : TFieldState::Value;
      EXPECT_EQ(report::StateOf(field, fit.components[0], options), state);
      const json& value = component.at(std::string(field.names.json));
      switch (state) {
        case TFieldState::NotApplicable:
          EXPECT_EQ(cells[k + 1], "-");
          EXPECT_TRUE(value.is_null());
          break;
        case TFieldState::Held:
          EXPECT_EQ(cells[k + 1], "fixed");
          EXPECT_TRUE(value.is_null());
          break;
        case TFieldState::Value:
          EXPECT_EQ(cells[k + 1], report::Number(fit.components[0].*field.member, kTabs));
          EXPECT_EQ(value, fit.components[0].*field.member);
          break;
      }
    }
    if (c.fixedList.empty())
      EXPECT_FALSE(component.contains("fixed"));
    else
      EXPECT_EQ(component.at("fixed"), json(c.fixedList));
  }
}

// Two curves of a joint fit: the text's curve and amount lines give the tables' fields in their
// order, the JSON each under its key, with a number ("peak") for each amount and no "fixed" list
// there, since constraints hold the shared parameters.
TEST(FitFields, JointFitsCurvesAndAmountsInTextAndJson) {
  kinetics::TGlobalDeconvolution fit;
  fit.components = {Component()};
  fit.components[0].fixed.Et = true;
  fit.background = kinetics::TBackground::Constant;
  for (const double beta : {0.05, 0.5}) {
    kinetics::TCurveFit curve;
    curve.beta = beta;
    curve.points = 40;
    curve.fom = 2.5;
    curve.components = fit.components;
    curve.components[0].Nt = 1e12 / beta;
    curve.backgroundParameters = {{"c", 1e-13, kNaN}};
    // Each curve's own noise: the scatter model's terms follow its name.
    if (beta > 0.1) curve.noise = {kinetics::TNoiseModel::TKind::Scatter, 1e-14, 0, 0.01};
    fit.curves.push_back(curve);
  }
  fit.fom = 2.25;
  const std::vector<std::string> files = {"slow, cold.txt", "fast.txt"};
  for (const bool arbitraryUnits : {false, true}) {
    SCOPED_TRACE(arbitraryUnits ? "arbitrary units" : "amperes");
    const kinetics::TDeconvolutionOptions options =
        Options(kinetics::TOrder::First, arbitraryUnits);
    const std::string table = report::GlobalDeconvolutionTable(fit, files, options, {',', "."});
    const std::string nt = arbitraryUnits ? "-" : "20000000000000";
    const std::string ntError = arbitraryUnits ? "-" : "100000000000";
    for (const std::string& line : std::vector<std::string>{
             "curve,1,\"slow, cold.txt\",0.05,40,2.5,relative",
             "curve,2,fast.txt,0.5,40,2.5,model,1E-14,0,0.01,0,0,0,0,0",
             "amount,1,1,350.5,1.5E-10," + nt + "," + ntError + ",3.25,0.5,2E-12,0.125",
          "background,2,constant,c,1E-13,NAN", "FOM,2.25"})
      EXPECT_NE(("\n" + table).find("\n" + line + "\n"), std::string::npos) << line;

    const json document = report::GlobalDeconvolutionJson(fit, files, options);
    EXPECT_EQ(document.at("FOM"), 2.25);
    const json& curve = document.at("curves").at(0);
    std::set<std::string> keys = {"amounts", "background"};
    for (const report::TCurveField& field : report::kCurveFields)
      keys.emplace(field.names.json);
    std::set<std::string> given;
    for (const auto& [key, value] : curve.items()) given.insert(key);
    EXPECT_EQ(given, keys);
    EXPECT_EQ(curve.at("curve"), 1);
    EXPECT_EQ(curve.at("file"), files[0]);
    const json& amount = curve.at("amounts").at(0);
    EXPECT_EQ(amount.at("peak"), 1);
    for (const report::TComponentField& field : report::kAmountFields)
      EXPECT_TRUE(amount.contains(std::string(field.names.json))) << field.names.json;
    EXPECT_EQ(amount.at("Nt").is_null(), arbitraryUnits);
    EXPECT_FALSE(amount.contains("fixed"));
    EXPECT_EQ(document.at("components").at(0).at("fixed"), json::array({"Et"}));
  }
}

// Every closing and quality field with a JSON key is in each fit's document, and the one-peak fit,
// which has no FOM, leaves that field out of both its text and its JSON.
TEST(FitFields, SummaryFieldsInEveryFitsDocument) {
  kinetics::TDeconvolution deconvolution;
  deconvolution.quality.warnings = {"one"};
  deconvolution.quality.verdict = kinetics::TVerdict::GoodFom;
  const json document = report::DeconvolutionJson(deconvolution, {});
  kinetics::TFitResult fit;
  fit.component = Component();
  fit.quality.verdict = kinetics::TVerdict::Poor;
  const json oneFit = report::FitJson(fit, {});
  for (const auto& fields : {std::span<const report::TSummaryField>(report::kClosingFields),
                             std::span<const report::TSummaryField>(report::kQualityFields)})
    for (const report::TSummaryField& field : fields) {
      if (field.names.json.empty()) continue;
      const std::string key(field.names.json);
      EXPECT_TRUE(document.contains(key)) << key;
      EXPECT_EQ(oneFit.contains(key), key != "FOM") << key;
    }
  EXPECT_EQ(document.at("warnings"), json::array({"one"}));
  EXPECT_EQ(document.at("verdict"), "good-fom");
  EXPECT_EQ(oneFit.at("verdict"), "poor");
  for (const std::string& line : Split(report::FitTable(fit, {}, kTabs), '\n'))
    EXPECT_NE(Split(line, '\t').front(), "FOM");
  // Python's quality keys are each a field's.
  for (const std::string_view key : report::kPythonQualityKeys)
    EXPECT_NE(report::SummaryFieldByPythonKey(key), nullptr) << key;
}

TEST(FitFields, UnitsTakeTheCurvesCurrentUnit) {
  const struct {
    std::string_view unit, currentUnit, expected;
  } cases[] = {
      {"A", "A", "A"},          {"A", "任意単位", "任意単位"}, {"A·K", "任意単位", "任意単位·K"},
      {"K", "任意単位", "K"},   {"cm-2", "任意単位", "cm-2"},  {"", "任意単位", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " in " + std::string(c.currentUnit));
    EXPECT_EQ(report::UnitWith(c.unit, c.currentUnit), c.expected);
  }
  EXPECT_EQ(report::ComponentField("area")->unit, "A·K");
  EXPECT_EQ(report::ComponentField("Ea"), nullptr);
}

}  // namespace
