/*
 * Compiles the double-precision delay effect and its base once, matching the header's extern
 * template declarations.
 */
#include "dsp/effects/FilteredPingPongDelayEffect.h"

namespace Vantor
{
    template class BaseMultichannelDelayEffect<double, 2, DelayLine>;
    template class FilteredPingPongDelayEffect<double, DelayLine>;
}
