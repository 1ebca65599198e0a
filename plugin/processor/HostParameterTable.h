#pragma once

#include <array>
#include <string_view>

namespace Vantor
{
    /** One host parameter: its index (the position in the host's list and in every program), its
        name (the parameter ID, the name the host shows and the key under which a program stores
        the value) and the normalised value of the built-in program "Default". */
    struct HostParameter
    {
        int index;
        const char* name;
        float defaultValue;
    };

    /** Every host parameter of the plug-in, in index order. This table is the one place the
        names and defaults are written: the processor builds its parameters and its "Default"
        program from it, and the factory-bank generator names the stored values with it. */
    inline constexpr std::array<HostParameter, 131> hostParameters
    {{
        { 0, "Input Level", 0.5f },
        { 1, "Tuner Status", 0.5f },
        { 2, "Noise Gate Status", 0.0f },
        { 3, "Noise Gate Threshold", 0.0f },
        { 4, "Stomps Status", 1.0f },
        { 5, "Effects Status", 1.0f },
        { 6, "Delay Status", 0.0f },
        { 7, "Delay Delay Time", 0.5f },
        { 8, "Delay Delay Tempo", 0.5f },
        { 9, "Delay BPM Sync", 1.0f },
        { 10, "Delay Feedback", 0.5f },
        { 11, "Delay Mix", 0.5f },
        { 12, "Delay HPF", 0.0f },
        { 13, "Delay LPF", 1.0f },
        { 14, "Delay Mod Rate", 0.5f },
        { 15, "Delay Mod Depth", 0.0f },
        { 16, "Delay Position", 1.0f },
        { 17, "Reverb Status", 0.0f },
        { 18, "Reverb Wet Level", 0.5f },
        { 19, "Reverb Pre Delay", 0.0f },
        { 20, "Reverb Time", 0.5f },
        { 21, "Reverb HPF", 0.0f },
        { 22, "Reverb LPF", 1.0f },
        { 23, "Reverb Mod Rate", 0.5f },
        { 24, "Reverb Mod Depth", 0.0f },
        { 25, "Reverb Position", 1.0f },
        { 26, "LoFi Status", 0.0f },
        { 27, "LoFi Frequency", 0.5f },
        { 28, "LoFi Gain", 0.5f },
        { 29, "OD Status", 0.0f },
        { 30, "OD Model", 0.0f },
        { 31, "Dist Status", 0.0f },
        { 32, "Dist Model", 0.0f },
        { 33, "Amp A Status", 1.0f },
        { 34, "Amp A Model", 0.0f },
        { 35, "Amp B Status", 1.0f },
        { 36, "Amp B Model", 0.3f },
        { 37, "OD1 Drive", 0.0f },
        { 38, "OD1 Tone", 0.5f },
        { 39, "OD1 Level", 0.5f },
        { 40, "Dist Gain", 0.5f },
        { 41, "Dist Focus", 0.0f },
        { 42, "Dist Bass", 0.5f },
        { 43, "Dist LoMids", 0.5f },
        { 44, "Dist HiMids", 0.5f },
        { 45, "Dist Treble", 0.5f },
        { 46, "Dist Shape", 0.0f },
        { 47, "Dist Volume", 0.5f },
        { 48, "Pedals Routing Mode", 0.0f },
        { 49, "Amp 1A Status", 1.0f },
        { 50, "Amp 1A Gain", 0.5f },
        { 51, "Amp 1A Bass", 0.5f },
        { 52, "Amp 1A Mids", 0.5f },
        { 53, "Amp 1A Treble", 0.5f },
        { 54, "Amp 1A Resonance", 0.5f },
        { 55, "Amp 1A Presence", 0.5f },
        { 56, "Amp 1A Volume", 0.5f },
        { 57, "Amp 1A Tubes", 0.5f },
        { 58, "Amp 2A Status", 1.0f },
        { 59, "Amp 2A Gain", 0.5f },
        { 60, "Amp 2A Bass", 0.5f },
        { 61, "Amp 2A Mids", 0.5f },
        { 62, "Amp 2A Treble", 0.5f },
        { 63, "Amp 2A Focus", 0.5f },
        { 64, "Amp 2A Resonance", 0.5f },
        { 65, "Amp 2A Presence", 0.5f },
        { 66, "Amp 2A Volume", 0.5f },
        { 67, "Amp 2A Tubes", 0.5f },
        { 68, "Amp 3A Status", 1.0f },
        { 69, "Amp 3A Mode", 0.0f },
        { 70, "Amp 3A Gain", 0.5f },
        { 71, "Amp 3A Bass", 0.5f },
        { 72, "Amp 3A Treble", 0.5f },
        { 73, "Amp 3A Tone Cut", 0.5f },
        { 74, "Amp 3A Volume", 0.5f },
        { 75, "Amp 3A Tremolo Speed", 0.5f },
        { 76, "Amp 3A Tremolo Depth", 0.0f },
        { 77, "Amp 1B Status", 1.0f },
        { 78, "Amp 1B Gain", 0.5f },
        { 79, "Amp 1B Bass", 0.5f },
        { 80, "Amp 1B Mids", 0.5f },
        { 81, "Amp 1B Treble", 0.5f },
        { 82, "Amp 1B Resonance", 0.5f },
        { 83, "Amp 1B Presence", 0.5f },
        { 84, "Amp 1B Volume", 0.5f },
        { 85, "Amp 1B Tubes", 0.5f },
        { 86, "Amp 2B Status", 1.0f },
        { 87, "Amp 2B Gain", 0.5f },
        { 88, "Amp 2B Bass", 0.5f },
        { 89, "Amp 2B Mids", 0.5f },
        { 90, "Amp 2B Treble", 0.5f },
        { 91, "Amp 2B Focus", 0.5f },
        { 92, "Amp 2B Resonance", 0.5f },
        { 93, "Amp 2B Presence", 0.5f },
        { 94, "Amp 2B Volume", 0.5f },
        { 95, "Amp 2B Tubes", 0.5f },
        { 96, "Amp 3B Status", 1.0f },
        { 97, "Amp 3B Mode", 0.0f },
        { 98, "Amp 3B Gain", 0.5f },
        { 99, "Amp 3B Bass", 0.5f },
        { 100, "Amp 3B Treble", 0.5f },
        { 101, "Amp 3B Tone Cut", 0.5f },
        { 102, "Amp 3B Volume", 0.5f },
        { 103, "Amp 3B Tremolo Speed", 0.5f },
        { 104, "Amp 3B Tremolo Depth", 0.0f },
        { 105, "Cab A Status", 1.0f },
        { 106, "Cab A Model", 0.0f },
        { 107, "Cab B Status", 1.0f },
        { 108, "Cab B Model", 0.2f },
        { 109, "Mixer Mode", 0.0f },
        { 110, "Mixer Chain A Level", 0.5f },
        { 111, "Mixer Chain B Level", 0.5f },
        { 112, "Mixer Chain A Solo", 0.0f },
        { 113, "Mixer Chain B Solo", 0.0f },
        { 114, "Mixer Level", 0.5f },
        { 115, "Routing", 0.0f },
        { 116, "Output Level", 0.5f },
        { 117, "Cab A Mic X", 0.3f },
        { 118, "Cab A Mic Y", 0.5f },
        { 119, "Cab A Mic Z", 0.0f },
        { 120, "Cab A Mic W", 0.0f },
        { 121, "Cab A HPF", 0.0f },
        { 122, "Cab A LPF", 1.0f },
        { 123, "Cab A Resonance", 0.0f },
        { 124, "Cab B Mic X", 0.3f },
        { 125, "Cab B Mic Y", 0.5f },
        { 126, "Cab B Mic Z", 0.0f },
        { 127, "Cab B Mic W", 0.0f },
        { 128, "Cab B HPF", 0.0f },
        { 129, "Cab B LPF", 1.0f },
        { 130, "Cab B Resonance", 0.0f },
    }};

    inline constexpr int numHostParameters = static_cast<int> (hostParameters.size());

    /** The factory banks were written before the cabinet renderer's parameters existed: their
        programs store the parameters 0 to 116 only, and a bank upgrade gives the rest theirs. */
    inline constexpr int numFactoryBankParameters = 117;

    /** The index of the parameter with exactly this name, or -1. */
    constexpr int indexOfHostParameter (std::string_view name) noexcept
    {
        for (const HostParameter& parameter : hostParameters)
            if (name == parameter.name)
                return parameter.index;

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
        const int index = indexOfHostParameter (name);

        if (index < 0)
            HostParameterTableChecks::noHostParameterHasThisName();

        return index;
    }

    namespace HostParameterTableChecks
    {
        constexpr bool indicesAreInOrder()
        {
            for (int i = 0; i < numHostParameters; ++i)
                if (hostParameters[(size_t) i].index != i)
                    return false;

            return true;
        }

        constexpr bool namesAreUniqueAndDefaultsNormalised()
        {
            for (int i = 0; i < numHostParameters; ++i)
            {
                const HostParameter& parameter = hostParameters[(size_t) i];

                if (indexOfHostParameter (parameter.name) != i)
                    return false;

                if (! (parameter.defaultValue >= 0.0f && parameter.defaultValue <= 1.0f))
                    return false;
            }

            return true;
        }

        static_assert (indicesAreInOrder(), "a host parameter's index must be its position");
        static_assert (namesAreUniqueAndDefaultsNormalised(), "host parameter names are keys: unique; defaults normalised");
        static_assert (std::string_view (hostParameters[numFactoryBankParameters - 1].name) == "Output Level");
    }
}
