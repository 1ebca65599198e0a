/*
 * Compiles the gate for float and double once, matching the header's extern declarations.
 */
#include "dsp/effects/Gate.h"

namespace Vantor
{
    template class Gate<float>;
    template class Gate<double>;
}
