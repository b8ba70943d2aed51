// The table of the seven inputs: its lookups, and the table against the window's form
// description. The window finds its fields by the object names in the table, while their
// labels, units and first texts come from the form description, so the two must agree.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tsc/inputs.h"

namespace {

std::string FormDescription() {
  std::ifstream in(TSCSIM_FORM_PATH, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text property of the widget with the given object name, "" when there is none.
std::string WidgetText(const std::string& form, const std::string& name) {
  const std::size_t widget = form.find("name=\"" + name + "\"");
  if (widget == std::string::npos) return "";
  const std::size_t end = form.find("</widget>", widget);
  const std::size_t text = form.find("<property name=\"text\">", widget);
  if (text == std::string::npos || text > end) return "";
  const std::size_t open = form.find("<string>", text) + 8;
  return form.substr(open, form.find("</string>", open) - open);
}

TEST(Inputs, TableAgreesWithTheForm) {
  const std::string form = FormDescription();
  ASSERT_FALSE(form.empty());
  for (const tsc::TTscInput& input : tsc::kTscInputs) {
    SCOPED_TRACE(std::string(input.name));
    EXPECT_EQ(WidgetText(form, std::string(input.field)), input.designValue);
    EXPECT_NE(form.find("<string>" + std::string(input.label) + "</string>"), std::string::npos);
    EXPECT_NE(form.find("<string>(" + std::string(input.unit) + ")</string>"), std::string::npos);
  }
  // Every member once: a table that filled one twice would leave another at 0.
  for (std::size_t i = 0; i < tsc::kTscInputs.size(); ++i)
    for (std::size_t j = i + 1; j < tsc::kTscInputs.size(); ++j)
      EXPECT_NE(tsc::kTscInputs[i].member, tsc::kTscInputs[j].member) << i << " " << j;
}

// The lookups are constexpr: kinetics and the window may name an input's label at compile time.
static_assert(tsc::FindInput(&tsc::TTscParams::To).label == "測定開始温度To");
static_assert(tsc::FindInput("s")->member == &tsc::TTscParams::s);
static_assert(tsc::FindInput("S") == nullptr);

TEST(Inputs, FindInputFindsEveryEntryByMemberAndByName) {
  for (const tsc::TTscInput& input : tsc::kTscInputs) {
    SCOPED_TRACE(std::string(input.name));
    // The table's own entry, not an equal copy.
    EXPECT_EQ(&tsc::FindInput(input.member), &input);
    EXPECT_EQ(tsc::FindInput(input.name), &input);
  }
}

TEST(Inputs, FindInputByNameWithoutAnInputIsNull) {
  struct TCase {
    const char* name;
    std::string_view text;
  };
  const TCase cases[] = {
      {"empty", ""},
      {"another case", "et"},
      {"a trailing space", "Et "},
      {"the label", "活性化エネルギーEt"},
      {"the field", "Edit1"},
      {"a row's column, not an input", "Ipk"},
      {"a fit parameter that is no input", "b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tsc::FindInput(c.text), nullptr);
  }
}

TEST(Inputs, FindInputOfANullMemberThrows) {
  double tsc::TTscParams::*none = nullptr;
  EXPECT_THROW(tsc::FindInput(none), std::invalid_argument);
}

}  // namespace
