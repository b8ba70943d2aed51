// The ピーク分離 window's analysis files: 解析を保存… and 解析を開く….
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>
#include <string>
#include <utility>

#include "analysis/analysisfile.h"
#include "analysis/fitchoices.h"
#include "analysis/tdeconvolutiondialog.h"
#include "data/textfile.h"
#include "report/json.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/savefile.h"

namespace {

// The figures of the component table a check holds, by their names in the file.
struct THeldColumn {
  int column;
  const char* name;
};
// Both SaveAnalysis and FinishRestore walk this table, so the names written for held figures are
// the ones looked up on opening; changing a name would lose the checks of files already saved. Im
// and the amount are absent because ShowComponents gives their cells no check box.
constexpr THeldColumn kHeldColumns[] = {{TDeconvolutionDialog::ColumnTm, "Tm"},
                                        {TDeconvolutionDialog::ColumnEt, "Et"},
                                        {TDeconvolutionDialog::ColumnVt, "Vt"},
                                        {TDeconvolutionDialog::ColumnB, "b"}};

QString Quoted(const QString& path) { return u'\'' + QDir::toNativeSeparators(path) + u'\''; }

}  // namespace

// Gives null without a result. SaveAnalysis stores this value and FinishRestore forms it again
// after the new run, so its text must depend on nothing but the fit, its options and the curves'
// paths.
nlohmann::json TDeconvolutionDialog::ResultFields() const {
  if (!result_) return nullptr;
  // The same choice as TableText: a joint fit of one curve reads as that curve's deconvolution.
  if (joint_ && joint_->curves.size() > 1) {
    std::vector<std::string> files;
    for (const TCurve& curve : curves_)
      files.push_back(QDir::toNativeSeparators(curve.path).toStdString());
    return report::GlobalDeconvolutionJson(*joint_, files, resultOptions_);
  }
  return report::DeconvolutionJson(*result_, resultOptions_);
}

// Two sets of inputs go into the file: the controls as they stand now, and the inputs the last
// result ran with. They differ when a field was edited after the run, so the result's part is
// taken from resultInputs_ and resultOptions_, not from the controls.
void TDeconvolutionDialog::SaveAnalysis(const QString& path) const {
  TSavedAnalysis analysis;
  // The range texts are saved as typed, so the file records the separator they were typed with;
  // FinishRestore converts them from it.
  analysis.separator = separator_;
  for (const TCurve& curve : curves_) {
    // The hash identifies the contents the analysis was made from; without it, opening could not
    // tell that a curve file has changed.
    if (curve.sha256.isEmpty())
      throw rtl::Exception(
          QStringLiteral("曲線のファイル %1 を読み直せなかったため、解析を保存できません")
              .arg(Quoted(curve.path))
              .toStdString());
    // The rate as typed, with the unit its box says, written with "." as the decimal point; a
    // rate the window cannot read is refused as 実行 refuses it.
    const QString rate = curve.rate->text().trimmed();
    const QString unit = curve.rateUnit->currentText();
    // Called only for the exception it throws; the value is discarded because the text itself is
    // saved. An empty rate is allowed and stored as no rate.
    if (!rate.isEmpty())
      (void)ReadHeatingRate(rate, Chosen<TRateUnit>(curve.rateUnit), separator_);
    QString written = rate;
    // With "," as the separator, "2,5K/min" is written as "2.5K/min"; rateText in OpenAnalysis
    // turns it back.
    if (separator_ != ".") written.replace(QString::fromStdString(separator_), QStringLiteral("."));
    analysis.curves.push_back({curve.path, curve.sha256,
                               rate.isEmpty() ? std::nullopt : std::optional<QString>(written),
                               unit});
  }
  kinetics::TDeconvolutionOptions& options = analysis.options;
  // An item without data leaves the count unset, which OpenAnalysis restores as the box's first
  // item.
  if (const QVariant count = Peaks->currentData(); count.isValid()) options.peaks = count.toInt();
  options.peakAt = ReadTemperatures(PeakAt->text(), separator_);
  options.model.order = Chosen<kinetics::TOrder>(Order);
  options.background = Chosen<kinetics::TBackground>(Background);
  options.weighting = Chosen<kinetics::TFitWeighting>(Weighting);
  options.arbitraryUnits = Chosen<bool>(Units);
  options.s = rtl::StrToFloat(Area->text().toStdString(), separator_);
  analysis.range = FitRange();
  if (result_) {
    for (int row = 0; row < Grid->rowCount(); ++row) {
      TSavedRow saved;
      for (const THeldColumn& held : kHeldColumns) {
        const QTableWidgetItem* item = Grid->item(row, held.column);
        // The flag is tested as well as the state, since the b cell of a first or second order fit
        // is not checkable and holds no constraint.
        if (item != nullptr && (item->flags() & Qt::ItemIsUserCheckable) &&
            item->checkState() == Qt::Checked)
          saved.held.emplace_back(held.name);
      }
      if (const QTableWidgetItem* ranges = Grid->item(row, ColumnRange)) saved.ranges = ranges->text();
      analysis.rows.push_back(std::move(saved));
    }
    TSavedRun run;
    run.betas = resultInputs_.betas;
    run.options = resultOptions_;
    run.range = resultInputs_.range;
    run.constraints = resultInputs_.constraints;
    run.fields = ResultFields();
    analysis.result = std::move(run);
  }
  // Formed before the file is opened: nothing is written unless the whole text is there.
  const QByteArray text = AnalysisText(analysis);
  // A write may take fewer bytes than it was given, so only the full count is reported as success.
  SaveFileThrough(path, [&text](QIODevice& device) { return device.write(text) == text.size(); });
}

// Works in two phases: the file, the curves and the run's inputs are read and checked into local
// variables, where a throw leaves the window as it was; then the controls are filled and the run
// is launched. The table's checks and ranges wait for FinishRestore, because their rows exist only
// once the result does.
void TDeconvolutionDialog::OpenAnalysis(const QString& path) {
  if (running_) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw rtl::Exception(
        QStringLiteral("ファイル %1 を開けません: %2").arg(Quoted(path), file.errorString()).toStdString());
  TSavedAnalysis analysis = ReadAnalysisText(file.readAll(), path);
  // Every curve and input is checked before the window changes.
  CheckCurveFiles(analysis);
  std::vector<data::TReadCurve> read;
  for (std::size_t c = 0; c < analysis.curves.size(); ++c) {
    const std::string name = QFile::encodeName(analysis.curves[c].path).toStdString();
    // Each curve is compared with those before it, so three curves take three comparisons.
    for (std::size_t earlier = 0; earlier < c; ++earlier)
      if (data::SameFile(QFile::encodeName(analysis.curves[earlier].path).toStdString(), name))
        throw rtl::Exception(QStringLiteral("ファイル %1 は開けません: 曲線 %2 が 2 度あります")
                                 .arg(Quoted(path), Quoted(analysis.curves[c].path))
                                 .toStdString());
    read.push_back(data::ReadCurveFileInHeaderUnit(name));
  }
  std::optional<TRun> run;
  if (const std::optional<TSavedRun>& saved = analysis.result) {
    CheckWeighting(saved->options.weighting, saved->options.arbitraryUnits);
    CheckConstraints(saved->constraints.constraints,
                     saved->options.model.order == kinetics::TOrder::General);
    run.emplace();
    run->options = saved->options;
    run->options.decimalSeparator = separator_;
    run->options.beta = saved->betas.front();
    run->range = saved->range;
    run->constraints = saved->constraints;
    // The saved rates are indexed alongside the curves, so betas must hold one for each. The
    // points are cut to the result's own range, not the range fields', so that the fit runs on the
    // same data again.
    for (std::size_t c = 0; c < read.size(); ++c) {
      run->betas.push_back(saved->betas[c]);
      run->points.push_back(saved->range
                                ? Within(read[c].points, saved->range->first, saved->range->second)
                                : read[c].points);
    }
  }

  const auto number = [this](double value) {
    return QString::fromStdString(rtl::FloatToStr(value, separator_));
  };
  // Each rate as it was typed, in this window's decimal point, with its unit.
  const auto rateText = [this](const std::optional<QString>& rate) {
    QString text = rate.value_or(QString());
    if (separator_ != ".") text.replace(QStringLiteral("."), QString::fromStdString(separator_));
    return text;
  };
  // Comes after the run has copied its points, since the curve is moved out here. SetCurve drops
  // the other curves and keeps the old rate marked as carried over, so the rate, its unit and the
  // mark are set after it, and the further curves are added last.
  SetCurve(analysis.curves.front().path, std::move(read.front()));
  Beta->setText(rateText(analysis.curves.front().rate));
  if (const int index = BetaUnit->findText(analysis.curves.front().rateUnit); index >= 0)
    BetaUnit->setCurrentIndex(index);
  SetRateCarried(false);  // the file's own rate, not one carried over
  for (std::size_t c = 1; c < read.size(); ++c)
    AddCurveRow(analysis.curves[c].path, std::move(read[c]), rateText(analysis.curves[c].rate),
                analysis.curves[c].rateUnit);
  const kinetics::TDeconvolutionOptions& options = analysis.options;
  // findData gives -1 for a count the box does not list; max turns that into index 0, the same
  // item as an unset count.
  Peaks->setCurrentIndex(options.peaks ? std::max(0, Peaks->findData(*options.peaks)) : 0);
  QStringList starts;
  for (const double T : options.peakAt) starts << number(T);
  PeakAt->setText(starts.join(u' '));
  // setText emits neither textEdited nor editingFinished, so the markers are brought in line by
  // this call, as the range shading is by RangeFromFields below.
  StartsFromField();
  Choose(Order, options.model.order);
  Choose(Background, options.background);
  Choose(Weighting, options.weighting);
  Choose(Units, options.arbitraryUnits);
  Area->setText(number(options.s));
  // A bound that is not finite is an open end and leaves its field empty: 300 to infinity shows
  // "300" and nothing.
  const auto edge = [&number](double T) { return std::isfinite(T) ? number(T) : QString(); };
  RangeLow->setText(analysis.range ? edge(analysis.range->first) : QString());
  RangeHigh->setText(analysis.range ? edge(analysis.range->second) : QString());
  RangeFromFields();
  SetRunning(false);
  Status->setText(QStringLiteral("解析 %1 を開きました").arg(Quoted(QFileInfo(path).fileName())));
  if (!run) return;
  // Kept before the launch, so that the saved rows and fields are at hand when the run ends.
  restoring_ = std::move(analysis);
  restoringPath_ = path;
  Launch(std::move(*run));
}

void TDeconvolutionDialog::FinishRestore() {
  // Needs restoring_ to hold an analysis. Moving from an optional leaves it engaged, so the reset
  // is what keeps a later run from being taken for a restore.
  const TSavedAnalysis saved = std::move(*restoring_);
  restoring_.reset();
  // Compared as serialized text, so a difference in any written digit counts. dump writes a number
  // that is not finite as null, which therefore still matches a null in the saved fields.
  const bool same = saved.result && ResultFields().dump() == saved.result->fields.dump();
  // The table's rows belong to the saved result's components: restored where they are the same.
  if (same && int(saved.rows.size()) == Grid->rowCount()) {
    for (int row = 0; row < Grid->rowCount(); ++row) {
      const TSavedRow& rowSaved = saved.rows[std::size_t(row)];
      for (const THeldColumn& held : kHeldColumns) {
        QTableWidgetItem* item = Grid->item(row, held.column);
        if (item == nullptr || !(item->flags() & Qt::ItemIsUserCheckable)) continue;
        const bool checked = std::find(rowSaved.held.begin(), rowSaved.held.end(), held.name) !=
                             rowSaved.held.end();
        // Unchecked is set too: ShowComponents has already checked the figures held in the run,
        // and the user may have cleared some of them before saving.
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
      }
      if (QTableWidgetItem* ranges = Grid->item(row, ColumnRange))
        ranges->setText(WithSeparator(rowSaved.ranges, saved.separator, separator_));
    }
  }
  const QString name = Quoted(QFileInfo(restoringPath_).fileName());
  Status->setText(
      same ? QStringLiteral("解析 %1 を開きました: 結果は保存したものと同じです").arg(name)
           : QStringLiteral("解析 %1 を開きました: 計算し直した結果が保存したものと違います "
                            "(表の固定と範囲は戻していません)")
                 .arg(name));
}
