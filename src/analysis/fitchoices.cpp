/*
 * Turns typed heating rates, measured currents and fit results into the values, checks, Japanese
 * texts and colours that the fit dialogs show. The functions keep no state and can be called in
 * any order. ShowVerdict joins VerdictText, which takes its misfit line from MisfitText, with
 * VerdictColour, so a label's words and colour come from the same quality. Input that cannot be
 * used is refused by throwing rtl::Exception.
 */
#include "analysis/fitchoices.h"

#include <QColor>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "fittext/commandwords.h"
#include "fittext/fittext.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

// Above this share of its value a frequency's error reads better as a factor.
constexpr double kLargestLinearShare = 0.3;

}  // namespace

double ReadHeatingRate(const QString& text, TRateUnit unit, const std::string& separator) {
  const std::string typed = text.trimmed().toStdString();
  for (const TChoice<TRateUnit>& choice : kRateUnitChoices) {
    // The suffix must match a label exactly, case included; text that matches neither label falls
    // through to the bare-number path below.
    if (!std::string_view(typed).ends_with(choice.label)) continue;
    const fittext::TParsed<fittext::TRate> rate = fittext::ParseRate(typed, separator);
    if (rate.Ok()) return rate.Value().kelvinPerSecond;
    // Overflow gets its own exception first; for other faults this call returns and the messages
    // below apply.
    fittext::RaiseOverflow(rate.Error());
    if (rate.Error().fault == fittext::TFault::Number)
      throw rtl::Exception("昇温速度 '" + typed + "' の数値を読めません: " + rate.Error().reason);
    throw rtl::Exception("昇温速度 '" + typed + "' は 0 より大きい有限の数にしてください");
  }
  const double value = rtl::StrToFloat(typed, separator);
  // tscscan's --beta is held as the B in K/min that stands for it and read back from that B:
  // the same two roundings give the same digits.
  return unit == TRateUnit::KelvinPerSecond
             ? kinetics::KelvinPerSecond(kinetics::KelvinPerMinute(value))
             : kinetics::KelvinPerSecond(value);
}

bool AreCounts(const std::vector<data::TCurvePoint>& points) {
  // all_of is true for an empty range, so a curve without points needs its own answer.
  if (points.empty()) return false;
  return std::all_of(points.begin(), points.end(), [](const data::TCurvePoint& p) {
    // The finite test matters for infinity, which is non-negative and equals its own floor.
    return std::isfinite(p.I) && p.I >= 0 && std::floor(p.I) == p.I;
  });
}

std::string CurrentUnit(bool arbitraryUnits) { return arbitraryUnits ? "任意単位" : "A"; }

void CheckWeighting(kinetics::TFitWeighting weighting, bool arbitraryUnits) {
  if (weighting == kinetics::TFitWeighting::Poisson && !arbitraryUnits)
    throw rtl::Exception(
        "ポアソンの重みは計数の曲線にだけ使えます: "
        "単位を任意単位にするか、別の重みを選んでください");
}

QString CelsiusFileNote(const QString& path, data::TTemperatureUnit unit) {
  if (unit != data::TTemperatureUnit::Celsius) return {};
  return QStringLiteral("'") + QFileInfo(path).fileName() +
         QStringLiteral(
             "' の温度は °C です: T + 273.15 K として読みました (温度はすべて K で"
             "示します)");
}

QString VerdictText(const kinetics::TFitQuality& quality) {
  QString text = quality.adequate ? QStringLiteral("当てはめは妥当です")
                                  : QStringLiteral("当てはめは妥当ではありません");
  // Added before the early return, so an adequate fit also says how large its misfit is.
  if (quality.verdict) text += u'\n' + MisfitText(*quality.verdict);
  if (quality.adequate) return text;
  for (const std::string& warning : quality.warnings)
    text += u'\n' + QString::fromStdString(warning);
  return text;
}

QString MisfitText(kinetics::TVerdict verdict) {
  switch (verdict) {
    case kinetics::TVerdict::WithinNoise:
      return QStringLiteral("外れは雑音の範囲内です");
    case kinetics::TVerdict::GoodFom:
      return QStringLiteral("外れは雑音を超えますが FOM は良好です (2.5 % 以下)");
    case kinetics::TVerdict::Poor:
      break;
  }
  return QStringLiteral("外れが大きすぎます (FOM が 2.5 % を超えます)");
}

QColor VerdictColour(const kinetics::TFitQuality& quality) {
  // Adequacy outranks the misfit: a fit that is within the noise but not adequate is still red.
  if (!quality.adequate) return Qt::red;
  // A default QColor is invalid, which ShowVerdict takes as leaving the palette alone.
  if (!quality.verdict) return {};
  switch (*quality.verdict) {
    case kinetics::TVerdict::WithinNoise:
      return {0x1e, 0x7b, 0x34};  // green
    case kinetics::TVerdict::GoodFom:
      return {0xa1, 0x5c, 0x00};  // amber, dark enough to read on the window's grey
    case kinetics::TVerdict::Poor:
      break;
  }
  return Qt::red;
}

void ShowVerdict(QLabel& label, const kinetics::TFitQuality& quality) {
  label.setText(VerdictText(quality));
  // A palette that sets no role inherits every one: a fit without a colour of its own reads like
  // the dialog's text.
  QPalette palette;
  if (const QColor colour = VerdictColour(quality); colour.isValid())
    palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

QString ConvergedCaution(const kinetics::TFitQuality& quality) {
  return quality.adequate ? QString() : QStringLiteral(" (当てはめは妥当ではありません)");
}

QString FrequencyText(double Vt, double VtError, double logVtError, const std::string& separator) {
  // Vt is tested first so that the division is by a positive finite number. With Vt = 1e12 and
  // VtError = 4e11 the share is 0.4, above 0.3, so the factor form is used; a share of 0.2, or a
  // NaN error, gives the ± form.
  if (std::isfinite(Vt) && Vt > 0 && VtError / Vt > kLargestLinearShare)
    return QString::fromStdString(rtl::ValueTimesFactor(Vt, std::exp(logVtError), "Hz", separator));
  return QString::fromStdString(rtl::ValueWithError(Vt, VtError, "Hz", separator));
}
