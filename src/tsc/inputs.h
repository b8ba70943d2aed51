// The seven inputs of a scan, once: option name, the window's label and field, unit, design value
// and TTscParams member. The window, tscscan's parser and its help all read this table.
// Plain data: no window code, no text conversion.
#pragma once

#include <array>
#include <stdexcept>
#include <string_view>

#include "tsc/tsc.h"

namespace tsc {

struct TTscInput {
  std::string_view name;         // option and member name: "Et"
  std::string_view label;        // the window's label: "活性化エネルギーEt"
  std::string_view description;  // the batch command's help: "activation energy"
  std::string_view unit;         // as the window shows it, without parentheses: "eV"
  std::string_view designValue;  // the text the field starts with: "0.8"
  std::string_view field;        // object name of the window's edit: "Edit1"
  double TTscParams::*member;
};

// In the order the window reads its fields; the first text that does not convert is reported.
inline constexpr std::array<TTscInput, 7> kTscInputs{{
    {"Et", "活性化エネルギーEt", "activation energy", "eV", "0.8", "Edit1", &TTscParams::Et},
    {"Vt", "脱出周波数Vt", "escape frequency", "Hz", "1e8", "Edit2", &TTscParams::Vt},
    {"Nt", "トラップ数Nt", "trap count", "cm-2", "1e13", "Edit3", &TTscParams::Nt},
    {"To", "測定開始温度To", "start temperature", "K", "200", "Edit4", &TTscParams::To},
    {"Te", "測定終了温度Te", "end temperature", "K", "400", "Edit5", &TTscParams::Te},
    {"B", "温度上昇率B", "temperature rise rate", "K/min", "2", "Edit6", &TTscParams::B},
    {"s", "試料断面積s", "sample cross-section area", "mm2", "1", "Edit8", &TTscParams::s},
}};

// The input of a TTscParams member. Every member has one: in a constant expression a member
// missing from the table does not compile; at run time (a null member) it throws
// std::invalid_argument.
constexpr const TTscInput& FindInput(double TTscParams::*member) {
  for (const TTscInput& input : kTscInputs)
    if (input.member == member) return input;
  throw std::invalid_argument("no input of the scan is this member");
}

// The input with the given option name ("Et"), case-sensitive; nullptr when no input has it.
constexpr const TTscInput* FindInput(std::string_view name) {
  for (const TTscInput& input : kTscInputs)
    if (input.name == name) return &input;
  return nullptr;
}

}  // namespace tsc
