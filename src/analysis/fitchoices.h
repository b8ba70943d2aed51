// What the window's two fit dialogs share: the choices of weights and background with what each
// sets, how a fit's verdict and an uncertain frequency read, and what is said of a file in °C.
// Window code: it shows what kinetics computed and decides nothing about the fit itself.
#pragma once

#include <QComboBox>
#include <QColor>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fitbase.h"

class QLabel;

// One item of a combo box and what it sets.
template <typename T>
struct TChoice {
  const char* label;
  T value;
};

inline constexpr TChoice<kinetics::TBackground> kBackgroundChoices[] = {
    {"なし", kinetics::TBackground::None},
    {"定数", kinetics::TBackground::Constant},
    {"一次式", kinetics::TBackground::Linear},
    {"指数", kinetics::TBackground::Exponential},
};
// 自動 first: the noise model estimated from the curve is the default.
inline constexpr TChoice<kinetics::TFitWeighting> kWeightingChoices[] = {
    {"自動", kinetics::TFitWeighting::Auto},
    {"相対", kinetics::TFitWeighting::Relative},
    {"絶対", kinetics::TFitWeighting::Absolute},
    {"ポアソン", kinetics::TFitWeighting::Poisson},
};

// A combo box named name listing the choices, each item carrying the value it sets.
template <typename T, std::size_t N>
QComboBox* ChoiceBox(const TChoice<T> (&choices)[N], const char* name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  for (const TChoice<T>& choice : choices)
    box->addItem(QString::fromUtf8(choice.label), QVariant::fromValue(choice.value));
  return box;
}

// The value of the chosen item.
template <typename T>
T Chosen(const QComboBox* box) {
  return box->currentData().value<T>();
}

// Chooses the item that sets value (nothing when none does).
template <typename T>
void Choose(QComboBox* box, T value) {
  const int index = box->findData(QVariant::fromValue(value));
  if (index >= 0) box->setCurrentIndex(index);
}

// The label of the choice that sets value.
template <typename T, std::size_t N>
const char* LabelOf(const TChoice<T> (&choices)[N], T value) {
  for (const TChoice<T>& choice : choices)
    if (choice.value == value) return choice.label;
  return "";
}

// The units a heating rate is typed in, K/min first: the main window's B is in K/min.
enum class TRateUnit { KelvinPerMinute, KelvinPerSecond };
inline constexpr TChoice<TRateUnit> kRateUnitChoices[] = {
    {"K/min", TRateUnit::KelvinPerMinute},
    {"K/s", TRateUnit::KelvinPerSecond},
};

// A heating rate as typed, in K/s, to the digit as tscscan reads the same text: one ending in
// its unit ("2K/min", "8.4 K/s") as --fit=FILE@RATE reads RATE, a bare number in unit as --B
// reads K/min or --beta K/s. Throws EConvertError for a bare number that cannot be read,
// rtl::Exception for a rate with a unit that is not a positive finite number.
double ReadHeatingRate(const QString& text, TRateUnit unit, const std::string& separator);

// Whether a curve's currents are counts: every one a whole number, none below zero (and at least
// one point). Such a curve is in arbitrary units, not in amperes.
bool AreCounts(const std::vector<data::TCurvePoint>& points);

// The unit of a curve's currents: amperes, or 任意単位 for arbitrary units.
std::string CurrentUnit(bool arbitraryUnits);

// Throws rtl::Exception for Poisson weights on currents in amperes: the Poisson likelihood is
// that of counts, which a curve in amperes is not.
void CheckWeighting(kinetics::TFitWeighting weighting, bool arbitraryUnits);

// The verdict in words: "当てはめは妥当です", or "当てはめは妥当ではありません" followed by the
// warnings, one per line; the misfit's verdict (MisfitText) on the line after the first where
// the fit has one.
QString VerdictText(const kinetics::TFitQuality& quality);
// The verdict on the misfit in words: within the noise, beyond it with a good FOM, too large.
QString MisfitText(kinetics::TVerdict verdict);
// The verdict's colour: red for a fit that is not adequate or whose misfit is poor, amber for a
// good FOM beyond the noise, green within the noise; none (the text's own) for a fit without a
// verdict on its misfit.
QColor VerdictColour(const kinetics::TFitQuality& quality);
// Shows VerdictText in label in VerdictColour.
void ShowVerdict(QLabel& label, const kinetics::TFitQuality& quality);
// What follows "収束しました" for a fit that converged: nothing when it is adequate, else the
// caution "(当てはめは妥当ではありません)" with a space before it.
QString ConvergedCaution(const kinetics::TFitQuality& quality);

// What the window says of a curve file whose header gives its temperatures in °C (an empty text
// for one in K): the file's name, that it was read as T + 273.15 K, and that every temperature
// the window shows is in K.
QString CelsiusFileNote(const QString& path, data::TTemperatureUnit unit);

// A frequency with the standard error of its logarithm: "value ×/÷ factor Hz" when the linear
// error is more than 30 % of the value (a ± would reach below zero or past the value itself),
// else "value ± error Hz".
QString FrequencyText(double Vt, double VtError, double logVtError, const std::string& separator);
