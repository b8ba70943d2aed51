#include "analysis/fitchoices.h"

#include <QLabel>
#include <QPalette>

#include <cmath>

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace {

// Above this share of its value a frequency's error reads better as a factor.
constexpr double kLargestLinearShare = 0.3;

}  // namespace

void CheckWeighting(kinetics::TFitWeighting weighting, bool arbitraryUnits) {
  if (weighting == kinetics::TFitWeighting::Poisson && !arbitraryUnits)
    throw rtl::Exception(
        "ポアソンの重みは計数の曲線にだけ使えます: "
        "単位を任意単位にするか、別の重みを選んでください");
}

QString VerdictText(const kinetics::TFitQuality& quality) {
  if (quality.adequate) return QStringLiteral("当てはめは妥当です");
  QString text = QStringLiteral("当てはめは妥当ではありません");
  for (const std::string& warning : quality.warnings)
    text += u'\n' + QString::fromStdString(warning);
  return text;
}

void ShowVerdict(QLabel& label, const kinetics::TFitQuality& quality) {
  label.setText(VerdictText(quality));
  // A palette that sets no role inherits every one: an adequate fit reads like the dialog's text.
  QPalette palette;
  if (!quality.adequate) palette.setColor(QPalette::WindowText, Qt::red);
  label.setPalette(palette);
}

QString ConvergedCaution(const kinetics::TFitQuality& quality) {
  return quality.adequate ? QString() : QStringLiteral(" (当てはめは妥当ではありません)");
}

QString FrequencyText(double Vt, double VtError, double logVtError, const std::string& separator) {
  if (std::isfinite(Vt) && Vt > 0 && VtError / Vt > kLargestLinearShare)
    return QString::fromStdString(rtl::ValueTimesFactor(Vt, std::exp(logVtError), "Hz", separator));
  return QString::fromStdString(rtl::ValueWithError(Vt, VtError, "Hz", separator));
}
