#include "settings/run_parameters.h"

#include "saver/numbers.h"
#include "settings/conversions.h"

namespace {
// Written out as the program has always used it, not the full value of pi.
constexpr double kPi = 3.141593;
}  // namespace

RunParameters DeriveRunParameters(const SaverSettings& settings) {
  RunParameters parameters;
  parameters.maxScale = numbers::ToSingle(LeadingNumber(settings.max) / 100);
  parameters.minScale = numbers::ToSingle(LeadingNumber(settings.min) / 100);
  parameters.angleStep =
      numbers::ToSingle(LeadingNumber(settings.speed) * kPi / 180);
  // The tenths go through a 15-digit decimal text, so that 3 * 0.1 comes
  // out as 0.3 and not as 0.30000000000000004.
  const double depth = StrictNumber(settings.threed) * 0.1;
  parameters.depthFactor =
      numbers::ToSingle(LeadingNumber(NumberText(depth).c_str()));
  return parameters;
}
