#include "dsp/amps/EVH5150III/EVH5150IIICircuitFilters.h"
#include "dsp/amps/MaxonOD808/MaxonOD808ToneLevelOutputBuffer.h"
#include "dsp/amps/Mordane/MordaneCircuitFilters.h"
#include "dsp/amps/Peavey5150/Peavey5150CircuitFilters.h"
#include "dsp/amps/VoxAC30/VoxAC30CircuitFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Vantor;

// Every network's analog coefficients at a few knob settings against values worked out apart from
// the code (tools/networks/pin_coefficients.py: component values or the expanded coefficient sums,
// in exact arithmetic, with the knob laws in single precision). A slip in any one term of a pinned
// coefficient, however high its order, moves the coefficient by more than the tolerance.

namespace
{
    struct Pin
    {
        const char* network;
        double sourceResistance;
        std::vector<float> knobs;
        char polynomial;
        int power;
        double expected;
        double magnitude;
    };

    const Pin pins[] {
#include "NetworkCoefficientPins.inc"
    };

    struct Analog
    {
        std::vector<double> denominator, numerator;
    };

    template <typename Network>
    Analog analogOf (double Rs, const std::vector<float>& knobs)
    {
        Network network (Rs, 48000.0f);

        if constexpr (requires { network.setParameter (0, 0.5f, true); })
        {
            for (size_t i = 0; i < knobs.size(); ++i)
                network.setParameter (int32 (i), knobs[i], true);
        }

        return { std::vector<double> (std::begin (network.analogDenominator), std::end (network.analogDenominator)),
                 std::vector<double> (std::begin (network.analogNumerator), std::end (network.analogNumerator)) };
    }

    using Builder = std::function<Analog (double, const std::vector<float>&)>;

    const std::map<std::string, Builder>& builders()
    {
        static const std::map<std::string, Builder> table {
            { "EVH5150IIIInputFilterLead", analogOf<EVH5150IIIInputFilterLead> },
            { "EVH5150IIIInterstage12Lead", analogOf<EVH5150IIIInterstage12Lead> },
            { "EVH5150IIIInterstage23Lead", analogOf<EVH5150IIIInterstage23Lead> },
            { "EVH5150IIIInterstage34Lead", analogOf<EVH5150IIIInterstage34Lead> },
            { "EVH5150IIIInterstage45Lead", analogOf<EVH5150IIIInterstage45Lead> },
            { "EVH5150IIILinearizedPowerAmp", analogOf<EVH5150IIILinearizedPowerAmp> },
            { "EVH5150IIITonestackLead", analogOf<EVH5150IIITonestackLead> },
            { "Peavey5150InputFilter", analogOf<Peavey5150InputFilter> },
            { "Peavey5150Interstage12Lead", analogOf<Peavey5150Interstage12Lead> },
            { "Peavey5150Interstage23Lead", analogOf<Peavey5150Interstage23Lead> },
            { "Peavey5150Interstage34Lead", analogOf<Peavey5150Interstage34Lead> },
            { "Peavey5150Interstage45Lead", analogOf<Peavey5150Interstage45Lead> },
            { "Peavey5150Interstage56Lead", analogOf<Peavey5150Interstage56Lead> },
            { "Peavey5150FXLoop", analogOf<Peavey5150FXLoop> },
            { "Peavey5150LinearizedPowerAmpLead", analogOf<Peavey5150LinearizedPowerAmpLead> },
            { "VoxAC30InputFilterTopBoost", analogOf<VoxAC30InputFilterTopBoost> },
            { "VoxAC30Interstage12TopBoost", analogOf<VoxAC30Interstage12TopBoost> },
            { "VoxAC30TonestackTopBoost", analogOf<VoxAC30TonestackTopBoost> },
            { "VoxAC30LinearizedPowerAmp", analogOf<VoxAC30LinearizedPowerAmp> },
            { "MaxonOD808ToneLevelOutputBuffer", analogOf<MaxonOD808ToneLevelOutputBuffer> },
            { "MordaneInputFilter", analogOf<MordaneInputFilter> },
            { "MordaneInterstage12", analogOf<MordaneInterstage12> },
            { "MordaneInterstage23", analogOf<MordaneInterstage23> },
            { "MordaneInterstage34", analogOf<MordaneInterstage34> },
            { "MordaneTonestack", analogOf<MordaneTonestack> },
        };

        return table;
    }

    std::string knobText (const std::vector<float>& knobs)
    {
        std::string text;

        for (const float k : knobs)
            text += (text.empty() ? "" : ", ") + std::to_string (k);

        return "{" + text + "}";
    }

    TEST (NetworkCoefficientPins, EveryPinnedCoefficientMatchesItsIndependentValue)
    {
        for (const Pin& pin : pins)
        {
            const auto builder = builders().find (pin.network);
            ASSERT_NE (builder, builders().end()) << pin.network;

            const Analog analog = builder->second (pin.sourceResistance, pin.knobs);
            const auto& polynomial = pin.polynomial == 'a' ? analog.denominator : analog.numerator;
            ASSERT_LT (size_t (pin.power), polynomial.size()) << pin.network;

            // The sheets give their factors to ten to twelve significant digits and the code sums
            // the terms in its own order: 1e-11 of the terms' total size covers both, and a slip in a
            // term's factor, power or variable moves the sum far more.
            EXPECT_NEAR (polynomial[size_t (pin.power)], pin.expected, 1e-11 * pin.magnitude)
                << pin.network << " " << pin.polynomial << pin.power << " Rs " << pin.sourceResistance
                << " knobs " << knobText (pin.knobs);
        }
    }
}
