/*
 * Compiles the filter and factorizer instances that the header declares extern, so other sources
 * link to this copy; each extern line there needs its match here.
 */
#include "dsp/filters/CircuitFilterFactorizers.h"

namespace Vantor
{
    template class IIRFilter<double, 1, TDFII, 0>;
    template class IIRFilter<double, 6, TDFII, 0>;
    template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 2, TDFII, 0>, 6>;
    template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 5, TDFII, 0>, 6>;
    template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 6, 6, TDFII, 0>, 6>;
    template class FilterFactorizerWrapper<double, ParametricIIRFilter<double, 3, 2, TDFII, 0>, 3>;
}
