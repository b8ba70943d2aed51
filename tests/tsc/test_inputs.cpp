// The table of the seven inputs against the window's form description: until the window reads
// its fields through the table, the two must not drift apart.
#include <fstream>
#include <sstream>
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

}  // namespace
