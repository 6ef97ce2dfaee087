// The two deliverables share one core; these are the only two places where
// they differ (the clock factor and the console line before "Wait."). The
// executable hands its value to the core.
#pragma once

namespace orvane {

enum class Build {
  soundKit,  // orvane: the sound kit leaves the BIOS timer at its rate
  gus,       // orvane-gus: the GUS player runs the BIOS timer twice as fast
};

}  // namespace orvane
