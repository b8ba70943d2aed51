// Fitting the exact kinetics to a measured curve: from current against temperature at a known
// heating rate and sample area back to the trap (Et, Vt, Nt, and the order b for general order),
// with standard errors. Qt-free; the solver is cminpack's Levenberg–Marquardt.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/curvefile.h"
#include "kinetics/deconvolution.h"
#include "kinetics/fitbase.h"
#include "kinetics/kinetics.h"
#include "tsc/tsc.h"

namespace kinetics {

struct TFitOptions {
  double beta = KelvinPerSecond(2.0);  // heating rate of the measurement (K/s)
  double s = 1;  // sample cross-section area (mm2)
  // The model: first order fits Et, Vt, Nt; general order fits b as well, starting from b.
  // The trap capacity N (cm-2) is held fixed, N = Nt when absent: the models depend on Vt and N
  // only through Vt·(n0/N)^(b−1), so the data cannot tell them apart.
  TModelOptions model;
  TFitWeighting weighting = TFitWeighting::Auto;
  bool arbitraryUnits = false;  // currents in any unit: no Nt
  TBackground background = TBackground::None;
  // The solver's budget of model evaluations (Jacobians not counted); a fit that uses it up
  // without converging reports so. Clean curves converge in a few dozen.
  int maxEvaluations = 2000;
  // The decimal separator of the numbers in refusal messages (the caller's, e.g. the window's
  // locale); the fit reads no process-wide setting.
  std::string decimalSeparator = ".";
  // Asked at each evaluation of the residuals (empty: never asked); true stops the fit with
  // ECancelled. Called on the thread that runs FitCurve.
  std::function<bool()> cancelRequested;
};

// One fitted parameter with its standard error (same unit; for Vt and Nt, fitted as logarithms,
// the error of the logarithm times the value).
struct TFitParameter {
  const char* name;  // "Et", "Vt", "Nt", "b"
  double value;
  double stdError;
};

struct TFitResult {
  std::vector<TFitParameter> parameters;  // Et (eV), Vt (Hz), Nt (cm-2), then b for general order
  tsc::TTscParams trap;  // the fitted trap, To and Te the data's first and last temperatures
  TModelOptions model;    // the model with the fitted b
  double rms = 0;  // residual RMS: of ln I_fit − ln I for relative weights, in A for absolute ones
  std::size_t points = 0;  // points in the fit
  int iterations = 0;      // Levenberg–Marquardt iterations
  // How the solver ended; unless Converged, the parameters are the best found, not a solution.
  TFitOutcome outcome = TFitOutcome::ToleranceTooSmall;
  // The trap the solver started from: the curve's peak analysis gives the maximum (the vertex)
  // and Et (Chen's energy from the full width, else a half width or the initial rise, else the
  // best of a sweep of energies); Vt and Nt follow from the exact peak condition and the height
  // matched to the data by linear least squares.
  tsc::TTscParams start;
  // The fitted component with every figure's error (Tm, Im, area, ln Vt), the background and
  // the fit's quality, as the deconvolution reports them.
  TComponent component;
  std::vector<TBackgroundParameter> backgroundParameters;
  TFitQuality quality;
  // The solver's parameters by name, as the deconvolution names them ("Tm1", "Et1", "lnIm1",
  // "lnb1", then the background's), and their correlation matrix, row by row (NaN for a
  // parameter the data do not determine).
  std::vector<std::string> parameterNames;
  std::vector<double> correlations;

  bool Converged() const { return outcome == TFitOutcome::Converged; }
};

// Fits the model of options to points (T ascending, as data::ReadCurveFile gives them); the
// model's scan starts at the first point's temperature with Nt trapped carriers there.
// Throws EFitRefused for a curve that cannot be fitted, EInputRefused for β ≤ 0, s ≤ 0, N ≤ 0
// or b outside (1, 3], ECancelled when options.cancelRequested asks it to stop, ECurve for a temperature or current that is not finite or temperatures
// that do not ascend.
TFitResult FitCurve(std::span<const data::TCurvePoint> points, const TFitOptions& options);

}  // namespace kinetics
