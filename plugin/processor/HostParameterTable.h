/*
 * Fixes, while compiling, what each of the 131 host parameters is called, where it starts and
 * which processing unit takes its value. A change that arrives with a host index is resolved by
 * the row at that index: the row's unit kind picks the receivers and its unit parameter is the
 * number those receivers understand. Code that starts from a name goes through one of two lookups,
 * one that answers -1 for an unknown name and one that refuses to compile. The checks at the end
 * hold the table to the rules both directions rely on, so a bad row stops the build.
 */
#pragma once

#include "dsp/amps/AmpSimulator.h"
#include "dsp/cabinet/CabSimulator.h"
#include "dsp/effects/FilteredLongPlateReverb.h"
#include "dsp/effects/FilteredPingPongDelayEffect.h"
#include "dsp/effects/GuitarTuner.h"
#include "dsp/effects/LoFi.h"
#include "dsp/effects/NoiseGate.h"
#include "framework/core/Types.h"

#include <array>
#include <string_view>

namespace Vantor
{
    /** The units a host parameter reaches: one kind of processing unit each (every unit of that
        kind takes the value), or the processor itself. */
    enum class ParameterUnit : uint8
    {
        tuner,
        noiseGates,
        delays,         // the three delays: before the amplifiers left and right, after them
        reverbs,        // the same
        // The two pedal kinds span both chains while the amplifier kinds below are split by chain,
        // although all four kinds lead to the same simulators. So "OD Model" is one value for four
        // simulators, whereas "Amp A Model" reaches only the two of chain A.
        overdrive,      // the overdrive pedal of the four amplifier simulators
        distortion,     // the distortion pedal of the four amplifier simulators
        // Splitting A from B lets two rows name the same simulator parameter: "Amp 1A Gain" (50)
        // and "Amp 1B Gain" (78) both carry Amp::amp1Gain, and only the unit kind tells the chains
        // apart.
        amplifiersA,    // chain A's two amplifier simulators (left, right)
        amplifiersB,
        cabinetsA,      // chain A's two cabinets
        cabinetsB,
        loFis,
        processor       // read by the processor: gains, mixer, switches, positions and routing
    };

    /** The host parameters the processor reads itself (ParameterUnit::processor). */
    struct ProcessorParameter
    {
        // Unscoped with int32 underneath, so that an enumerator converts by itself to
        // HostParameter::unitParameter in the table rows; a scoped enum would need a cast in each
        // of them. The enclosing struct keeps the short names from spilling into the namespace.
        enum : int32
        {
            // The values count up from 0 in this order, which is not the host's order: "Output
            // Level" is host parameter 116 but processor parameter 1. With routing at 13,
            // numParameters comes out as 14, and it must stay last, because an enumerator placed
            // after it would fall outside the range that the checks below accept.
            inputLevel, outputLevel, stompsStatus, effectsStatus, delayPosition, reverbPosition,
            pedalsRoutingMode, mixerMode, mixerChainALevel, mixerChainBLevel, mixerChainASolo,
            mixerChainBSolo, mixerLevel, routing,
            numParameters
        };
    };

    /** One host parameter: its index (the position in the host's list and in every program), its
        name (the parameter ID, the name the host shows and the key under which a program stores
        the value), the normalised value of the built-in program "Default", and what it reaches:
        the unit kind and that unit's own parameter. */
    struct HostParameter
    {
        // Written out in each row although it equals the position, so that a row can be read and
        // searched by its number; the checks below reject a table where the two differ.
        int index;
        // Points at a string literal, so it stays valid for as long as the plug-in is loaded and
        // nobody frees it. Since it is also a storage key, a changed spelling means that programs
        // saved earlier hold no entry under the new name.
        const char* name;
        // From 0 to 1, both ends included. It is in the host's normalised scale, not in the unit's
        // own terms such as hertz or seconds.
        float defaultValue;
        ParameterUnit unit;
        // Has a meaning only together with unit, because each kind of unit numbers its parameters
        // from its own list. The valid range is 0 to numUnitParameters (unit) - 1; under
        // ParameterUnit::processor, for example, 13 is routing and 14 is already out of range.
        int32 unitParameter;
    };

    /** Every host parameter of the plug-in, in index order. This table is the one place the
        names, defaults and targets are written: the processor builds its parameters and its
        "Default" program from it, the dispatcher carries each change to the units it names, and
        the factory-bank generator names the stored values with it. */
    inline constexpr std::array<HostParameter, 131> hostParameters = []
    {
        using enum ParameterUnit;
        using Processor = ProcessorParameter;
        using Tuner = GuitarTuner;
        using Gate = NoiseGate;
        using Delay = FilteredPingPongDelayEffect<double>;
        using Reverb = FilteredLongPlateReverb;
        using Amp = ::AmpSimulator;
        using Cab = CabSimulator;

        // The size stands here and in the declaration above, and both must change with the number
        // of rows. Too many rows do not compile. Too few leave the last elements zero-initialised,
        // with index 0 and a null name, and the order check then fails because 0 is not their
        // position. The outer braces belong to std::array and the inner ones to the array it
        // holds.
        return std::array<HostParameter, 131>
        {{
            { 0, "Input Level", 0.5f,            processor,   Processor::inputLevel },
            { 1, "Tuner Status", 0.5f,           tuner,       Tuner::statusParameter },
            { 2, "Noise Gate Status", 0.0f,      noiseGates,  Gate::statusParameter },
            { 3, "Noise Gate Threshold", 0.0f,   noiseGates,  Gate::thresholdParameter },
            { 4, "Stomps Status", 1.0f,          processor,   Processor::stompsStatus },
            { 5, "Effects Status", 1.0f,         processor,   Processor::effectsStatus },
            { 6, "Delay Status", 0.0f,           delays,      Delay::statusParameter },
            { 7, "Delay Delay Time", 0.5f,       delays,      Delay::delayTimeParameter },
            { 8, "Delay Delay Tempo", 0.5f,      delays,      Delay::delayTempoParameter },
            { 9, "Delay BPM Sync", 1.0f,         delays,      Delay::bpmSyncParameter },
            { 10, "Delay Feedback", 0.5f,        delays,      Delay::feedbackParameter },
            { 11, "Delay Mix", 0.5f,             delays,      Delay::wetLevelParameter },
            { 12, "Delay HPF", 0.0f,             delays,      Delay::hpfFrequencyParameter },
            { 13, "Delay LPF", 1.0f,             delays,      Delay::lpfFrequencyParameter },
            { 14, "Delay Mod Rate", 0.5f,        delays,      Delay::modulationRateParameter },
            { 15, "Delay Mod Depth", 0.0f,       delays,      Delay::modulationDepthParameter },
            { 16, "Delay Position", 1.0f,        processor,   Processor::delayPosition },
            { 17, "Reverb Status", 0.0f,         reverbs,     Reverb::statusParameter },
            { 18, "Reverb Wet Level", 0.5f,      reverbs,     Reverb::wetLevelParameter },
            { 19, "Reverb Pre Delay", 0.0f,      reverbs,     Reverb::preDelayParameter },
            { 20, "Reverb Time", 0.5f,           reverbs,     Reverb::timeParameter },
            { 21, "Reverb HPF", 0.0f,            reverbs,     Reverb::hpfFrequencyParameter },
            { 22, "Reverb LPF", 1.0f,            reverbs,     Reverb::lpfFrequencyParameter },
            { 23, "Reverb Mod Rate", 0.5f,       reverbs,     Reverb::preModulationRateParameter },
            { 24, "Reverb Mod Depth", 0.0f,      reverbs,     Reverb::preModulationDepthParameter },
            { 25, "Reverb Position", 1.0f,       processor,   Processor::reverbPosition },
            { 26, "LoFi Status", 0.0f,           loFis,       LoFi::statusParameter },
            { 27, "LoFi Frequency", 0.5f,        loFis,       LoFi::frequencyParameter },
            { 28, "LoFi Gain", 0.5f,             loFis,       LoFi::gainParameter },
            { 29, "OD Status", 0.0f,             overdrive,   Amp::overdriveStatus },
            { 30, "OD Model", 0.0f,              overdrive,   Amp::overdriveModel },
            { 31, "Dist Status", 0.0f,           distortion,  Amp::distortionStatus },
            { 32, "Dist Model", 0.0f,            distortion,  Amp::distortionModel },
            { 33, "Amp A Status", 1.0f,          amplifiersA, Amp::ampStatus },
            { 34, "Amp A Model", 0.0f,           amplifiersA, Amp::ampModel },
            { 35, "Amp B Status", 1.0f,          amplifiersB, Amp::ampStatus },
            { 36, "Amp B Model", 0.3f,           amplifiersB, Amp::ampModel },
            { 37, "OD1 Drive", 0.0f,             overdrive,   Amp::overdriveDrive },
            { 38, "OD1 Tone", 0.5f,              overdrive,   Amp::overdriveTone },
            { 39, "OD1 Level", 0.5f,             overdrive,   Amp::overdriveLevel },
            { 40, "Dist Gain", 0.5f,             distortion,  Amp::distortionGain },
            { 41, "Dist Focus", 0.0f,            distortion,  Amp::distortionFocus },
            { 42, "Dist Bass", 0.5f,             distortion,  Amp::distortionBass },
            { 43, "Dist LoMids", 0.5f,           distortion,  Amp::distortionLoMids },
            { 44, "Dist HiMids", 0.5f,           distortion,  Amp::distortionHiMids },
            { 45, "Dist Treble", 0.5f,           distortion,  Amp::distortionTreble },
            { 46, "Dist Shape", 0.0f,            distortion,  Amp::distortionShape },
            { 47, "Dist Volume", 0.5f,           distortion,  Amp::distortionVolume },
            { 48, "Pedals Routing Mode", 0.0f,   processor,   Processor::pedalsRoutingMode },
            { 49, "Amp 1A Status", 1.0f,         amplifiersA, Amp::amp1Status },
            { 50, "Amp 1A Gain", 0.5f,           amplifiersA, Amp::amp1Gain },
            { 51, "Amp 1A Bass", 0.5f,           amplifiersA, Amp::amp1Bass },
            { 52, "Amp 1A Mids", 0.5f,           amplifiersA, Amp::amp1Mids },
            { 53, "Amp 1A Treble", 0.5f,         amplifiersA, Amp::amp1Treble },
            { 54, "Amp 1A Resonance", 0.5f,      amplifiersA, Amp::amp1Resonance },
            { 55, "Amp 1A Presence", 0.5f,       amplifiersA, Amp::amp1Presence },
            { 56, "Amp 1A Volume", 0.5f,         amplifiersA, Amp::amp1Volume },
            { 57, "Amp 1A Tubes", 0.5f,          amplifiersA, Amp::amp1PentodesType },
            { 58, "Amp 2A Status", 1.0f,         amplifiersA, Amp::amp2Status },
            { 59, "Amp 2A Gain", 0.5f,           amplifiersA, Amp::amp2Gain },
            { 60, "Amp 2A Bass", 0.5f,           amplifiersA, Amp::amp2Bass },
            { 61, "Amp 2A Mids", 0.5f,           amplifiersA, Amp::amp2Mids },
            { 62, "Amp 2A Treble", 0.5f,         amplifiersA, Amp::amp2Treble },
            { 63, "Amp 2A Focus", 0.5f,          amplifiersA, Amp::amp2Focus },
            { 64, "Amp 2A Resonance", 0.5f,      amplifiersA, Amp::amp2Resonance },
            { 65, "Amp 2A Presence", 0.5f,       amplifiersA, Amp::amp2Presence },
            { 66, "Amp 2A Volume", 0.5f,         amplifiersA, Amp::amp2Volume },
            { 67, "Amp 2A Tubes", 0.5f,          amplifiersA, Amp::amp2PentodesType },
            { 68, "Amp 3A Status", 1.0f,         amplifiersA, Amp::amp3Status },
            { 69, "Amp 3A Mode", 0.0f,           amplifiersA, Amp::amp3Mode },
            { 70, "Amp 3A Gain", 0.5f,           amplifiersA, Amp::amp3Gain },
            { 71, "Amp 3A Bass", 0.5f,           amplifiersA, Amp::amp3Bass },
            { 72, "Amp 3A Treble", 0.5f,         amplifiersA, Amp::amp3Treble },
            { 73, "Amp 3A Tone Cut", 0.5f,       amplifiersA, Amp::amp3ToneCut },
            { 74, "Amp 3A Volume", 0.5f,         amplifiersA, Amp::amp3Volume },
            { 75, "Amp 3A Tremolo Speed", 0.5f,  amplifiersA, Amp::amp3TremoloRate },
            { 76, "Amp 3A Tremolo Depth", 0.0f,  amplifiersA, Amp::amp3TremoloDepth },
            { 77, "Amp 1B Status", 1.0f,         amplifiersB, Amp::amp1Status },
            { 78, "Amp 1B Gain", 0.5f,           amplifiersB, Amp::amp1Gain },
            { 79, "Amp 1B Bass", 0.5f,           amplifiersB, Amp::amp1Bass },
            { 80, "Amp 1B Mids", 0.5f,           amplifiersB, Amp::amp1Mids },
            { 81, "Amp 1B Treble", 0.5f,         amplifiersB, Amp::amp1Treble },
            { 82, "Amp 1B Resonance", 0.5f,      amplifiersB, Amp::amp1Resonance },
            { 83, "Amp 1B Presence", 0.5f,       amplifiersB, Amp::amp1Presence },
            { 84, "Amp 1B Volume", 0.5f,         amplifiersB, Amp::amp1Volume },
            { 85, "Amp 1B Tubes", 0.5f,          amplifiersB, Amp::amp1PentodesType },
            { 86, "Amp 2B Status", 1.0f,         amplifiersB, Amp::amp2Status },
            { 87, "Amp 2B Gain", 0.5f,           amplifiersB, Amp::amp2Gain },
            { 88, "Amp 2B Bass", 0.5f,           amplifiersB, Amp::amp2Bass },
            { 89, "Amp 2B Mids", 0.5f,           amplifiersB, Amp::amp2Mids },
            { 90, "Amp 2B Treble", 0.5f,         amplifiersB, Amp::amp2Treble },
            { 91, "Amp 2B Focus", 0.5f,          amplifiersB, Amp::amp2Focus },
            { 92, "Amp 2B Resonance", 0.5f,      amplifiersB, Amp::amp2Resonance },
            { 93, "Amp 2B Presence", 0.5f,       amplifiersB, Amp::amp2Presence },
            { 94, "Amp 2B Volume", 0.5f,         amplifiersB, Amp::amp2Volume },
            { 95, "Amp 2B Tubes", 0.5f,          amplifiersB, Amp::amp2PentodesType },
            { 96, "Amp 3B Status", 1.0f,         amplifiersB, Amp::amp3Status },
            { 97, "Amp 3B Mode", 0.0f,           amplifiersB, Amp::amp3Mode },
            { 98, "Amp 3B Gain", 0.5f,           amplifiersB, Amp::amp3Gain },
            { 99, "Amp 3B Bass", 0.5f,           amplifiersB, Amp::amp3Bass },
            { 100, "Amp 3B Treble", 0.5f,        amplifiersB, Amp::amp3Treble },
            { 101, "Amp 3B Tone Cut", 0.5f,      amplifiersB, Amp::amp3ToneCut },
            { 102, "Amp 3B Volume", 0.5f,        amplifiersB, Amp::amp3Volume },
            { 103, "Amp 3B Tremolo Speed", 0.5f, amplifiersB, Amp::amp3TremoloRate },
            { 104, "Amp 3B Tremolo Depth", 0.0f, amplifiersB, Amp::amp3TremoloDepth },
            { 105, "Cab A Status", 1.0f,         cabinetsA,   Cab::statusParameter },
            { 106, "Cab A Model", 0.0f,          cabinetsA,   Cab::modelParameter },
            { 107, "Cab B Status", 1.0f,         cabinetsB,   Cab::statusParameter },
            { 108, "Cab B Model", 0.2f,          cabinetsB,   Cab::modelParameter },
            { 109, "Mixer Mode", 0.0f,           processor,   Processor::mixerMode },
            { 110, "Mixer Chain A Level", 0.5f,  processor,   Processor::mixerChainALevel },
            { 111, "Mixer Chain B Level", 0.5f,  processor,   Processor::mixerChainBLevel },
            { 112, "Mixer Chain A Solo", 0.0f,   processor,   Processor::mixerChainASolo },
            { 113, "Mixer Chain B Solo", 0.0f,   processor,   Processor::mixerChainBSolo },
            { 114, "Mixer Level", 0.5f,          processor,   Processor::mixerLevel },
            { 115, "Routing", 0.0f,              processor,   Processor::routing },
            { 116, "Output Level", 0.5f,         processor,   Processor::outputLevel },
            { 117, "Cab A Mic X", 0.3f,          cabinetsA,   Cab::micXParameter },
            { 118, "Cab A Mic Y", 0.5f,          cabinetsA,   Cab::micYParameter },
            { 119, "Cab A Mic Z", 0.0f,          cabinetsA,   Cab::micZParameter },
            { 120, "Cab A Mic W", 0.0f,          cabinetsA,   Cab::micWParameter },
            { 121, "Cab A HPF", 0.0f,            cabinetsA,   Cab::highPassParameter },
            { 122, "Cab A LPF", 1.0f,            cabinetsA,   Cab::lowPassParameter },
            { 123, "Cab A Resonance", 0.0f,      cabinetsA,   Cab::resonanceParameter },
            { 124, "Cab B Mic X", 0.3f,          cabinetsB,   Cab::micXParameter },
            { 125, "Cab B Mic Y", 0.5f,          cabinetsB,   Cab::micYParameter },
            { 126, "Cab B Mic Z", 0.0f,          cabinetsB,   Cab::micZParameter },
            { 127, "Cab B Mic W", 0.0f,          cabinetsB,   Cab::micWParameter },
            { 128, "Cab B HPF", 0.0f,            cabinetsB,   Cab::highPassParameter },
            { 129, "Cab B LPF", 1.0f,            cabinetsB,   Cab::lowPassParameter },
            { 130, "Cab B Resonance", 0.0f,      cabinetsB,   Cab::resonanceParameter },
        }};
    }();

    // An int, to match the signed index fields and the loops below, which compare against it; the
    // casts to size_t happen at each subscript instead.
    inline constexpr int numHostParameters = static_cast<int> (hostParameters.size());

    /** The factory banks were written before the cabinet renderer's parameters existed: their
        programs store the parameters 0 to 116 only, and a bank upgrade gives the rest theirs. */
    inline constexpr int numFactoryBankParameters = 117;

    /** The index of the parameter with exactly this name, or -1. */
    constexpr int indexOfHostParameter (std::string_view name) noexcept
    {
        // A linear search that compares whole names, including case and spaces: "Amp 1B Gain"
        // gives 78, while "amp 1b gain" runs through the whole table and finds nothing. The first
        // match is returned, which is the only one because the checks below demand unique names.
        for (const HostParameter& parameter : hostParameters)
            if (name == parameter.name)
                return parameter.index;

        // Not a valid subscript, so a caller with a name from outside the code must test for it
        // before indexing the table. A caller with a fixed name can test it in a static_assert, as
        // the cabinet lock does for its four model parameters, or use hostParameterIndex.
        return -1;
    }

    namespace HostParameterTableChecks
    {
        /** Not constexpr: reaching it while evaluating hostParameterIndex stops the compilation. */
        inline void noHostParameterHasThisName() noexcept {}
    }

    /** The index of the parameter with exactly this name, found while compiling: a name that
        no parameter has (a typo, a renamed parameter) does not compile, so a name in the code can
        never silently reach another parameter. Use this wherever the code means a particular host
        parameter, in place of its number. */
    consteval int hostParameterIndex (std::string_view name)
    {
        // The enclosing function is consteval, so this search costs nothing at run time, and the
        // name has to be a compile-time constant; a name that is read from a program or from the
        // host must go through indexOfHostParameter instead.
        const int index = indexOfHostParameter (name);

        // The branch does not return or throw, and need not: a call to a non-constexpr function is
        // no constant expression, so the evaluation ends here with an error. The name of the
        // called function then shows up in the compiler's message as the explanation.
        if (index < 0)
            HostParameterTableChecks::noHostParameterHasThisName();

        // Reached in a successful compilation only with a value from 0 to 130, so the result can
        // subscript hostParameters without a test. hostParameterIndex ("Routing"), for example, is
        // the constant 115.
        return index;
    }

    namespace HostParameterTableChecks
    {
        // Lets the rest of the code treat a host index as a direct subscript, without a search.
        // Swapping two rows without renumbering them is caught here: with "OD Status" and "OD
        // Model" exchanged, position 29 would hold index 30.
        constexpr bool indicesAreInOrder()
        {
            for (int i = 0; i < numHostParameters; ++i)
                if (hostParameters[(size_t) i].index != i)
                    return false;

            return true;
        }

        // Uniqueness is tested through the lookup itself, so what is proved is exactly what
        // callers need: that each name leads back to its own row. This takes the order check as
        // given, since the lookup returns the stored index and the loop compares it with the
        // position.
        constexpr bool namesAreUniqueAndDefaultsNormalised()
        {
            for (int i = 0; i < numHostParameters; ++i)
            {
                const HostParameter& parameter = hostParameters[(size_t) i];

                // A repeated name fails at its second row, because the lookup stops at the first.
                // If row 78 were also called "Amp 1A Gain", the search for it would answer 50,
                // which is not 78.
                if (indexOfHostParameter (parameter.name) != i)
                    return false;

                // Written as the negation of the valid range, so that a NaN is rejected too: both
                // comparisons are false for it, and the negation turns that into a failure. The
                // tests "below 0 or above 1" would let it through.
                if (! (parameter.defaultValue >= 0.0f && parameter.defaultValue <= 1.0f))
                    return false;
            }

            return true;
        }

        /** The number of parameters of the units of a kind. */
        constexpr int32 numUnitParameters (ParameterUnit unit)
        {
            // There is no default label, so a compiler that warns about unhandled enumerators can
            // point here when a unit kind is added.
            switch (unit)
            {
                case ParameterUnit::tuner:          return GuitarTuner::numParameters;
                case ParameterUnit::noiseGates:     return NoiseGate::numParameters;
                case ParameterUnit::delays:         return FilteredPingPongDelayEffect<double>::numParameters;
                case ParameterUnit::reverbs:        return FilteredLongPlateReverb::numParameters;
                // The two pedals and the two amplifier chains share the simulator's single
                // parameter list, hence one limit for four kinds. The kind decides which
                // simulators take a value, and the number decides which part of them it sets.
                case ParameterUnit::overdrive:
                case ParameterUnit::distortion:
                case ParameterUnit::amplifiersA:
                case ParameterUnit::amplifiersB:    return ::AmpSimulator::numParameters;
                case ParameterUnit::cabinetsA:
                case ParameterUnit::cabinetsB:      return CabSimulator::numParameters;
                case ParameterUnit::loFis:          return LoFi::numParameters;
                case ParameterUnit::processor:      return ProcessorParameter::numParameters;
            }

            // Stands for a kind without a case above. A count of 0 admits no parameter number at
            // all, so a row that uses such a kind fails the range check and the build stops until
            // its case is added.
            return 0;
        }

        // Two host parameters with one target would overwrite each other's value, with the last
        // change winning and the host showing two settings for one control. The check works from
        // the rows only, so a unit parameter that no row names passes it.
        constexpr bool targetsAreUnitParametersReachedOnce()
        {
            for (int i = 0; i < numHostParameters; ++i)
            {
                const HostParameter& parameter = hostParameters[(size_t) i];

                // The count is one past the last valid number, hence the >= here. Testing the
                // lower bound separately matters because unitParameter is signed.
                if (parameter.unitParameter < 0 || parameter.unitParameter >= numUnitParameters (parameter.unit))
                    return false;

                // Looking only at earlier rows compares each pair once and never a row with
                // itself. Both fields must agree for a clash: rows 105 and 107 share
                // Cab::statusParameter, but one belongs to cabinetsA and the other to cabinetsB,
                // so they pass.
                for (int j = 0; j < i; ++j)
                    if (hostParameters[(size_t) j].unit == parameter.unit
                        && hostParameters[(size_t) j].unitParameter == parameter.unitParameter)
                        return false;
            }

            return true;
        }

        // These assertions sit in the header at namespace scope, so each source file that includes
        // the table checks it again, and a mistake shows up in whichever of them is compiled
        // first. This one comes first because the name check below builds on it.
        static_assert (indicesAreInOrder(), "a host parameter's index must be its position");
        static_assert (targetsAreUnitParametersReachedOnce(), "each host parameter reaches a parameter its units have, and no other host parameter reaches it");
        static_assert (namesAreUniqueAndDefaultsNormalised(), "host parameter names are keys: unique; defaults normalised");
        // Ties the count 117 to the table: index 116 must still be "Output Level", the last
        // parameter the factory programs store. Inserting a row before it, with the others
        // renumbered, would move it to 117 and fail here, so new parameters belong at the end,
        // after the stored ones.
        static_assert (std::string_view (hostParameters[numFactoryBankParameters - 1].name) == "Output Level");
    }
}
