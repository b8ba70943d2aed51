// Fuzz target: any bytes read as a curve file's text give points (at least the fewest a curve
// may have, temperatures strictly ascending within (0, 2^53) K and normal, every current finite:
// normal, subnormal as a program's decaying tail writes it, or zero) or a clear rtl::Exception;
// never a crash, a hang or another exception.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "data/curvefile.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<data::TCurvePoint> points;
  try {
    points = data::ReadCurveText(text);
  } catch (const rtl::Exception& error) {
    if (error.Message().empty()) std::abort();  // a refusal must say why
    return 0;
  }
  if (points.size() < data::kCurveMinPoints) std::abort();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!std::isfinite(points[i].T) || !std::isfinite(points[i].I)) std::abort();
    // Every temperature a scan can step through, and a normal double.
    if (!(points[i].T >= std::numeric_limits<double>::min() &&
          points[i].T < data::kCurveMaxTemperature))
      std::abort();
    if (i > 0 && !(points[i].T > points[i - 1].T)) std::abort();
  }
  return 0;
}
