#pragma once

#include "plugin/processor/HostParameterTable.h"

#include "dsp/cabinet/BuiltInCabinet.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"

namespace Vantor
{
    /** The amplifier-cabinet lock of the two amplifier chains, in one place.

        While a chain's lock is on, its cabinets play the built-in cabinet that goes with the
        chain's amplifier model ("Cab 1" to "Cab 3" for amplifiers 1 to 3) and its cabinet model is
        held at the built-in cabinet (0). The dispatcher applies the rule on the audio thread, the
        processor when a lock is switched on or a program applied, and the editor asks the
        processor for the cabinet that goes with an amplifier. Everything here is pure and
        allocation-free, except the names (Variant and String). */
    namespace CabinetLock
    {
        /** The host parameters and program metadata keys of one chain. */
        struct Chain
        {
            int32 chain;                    // 0 for A, 1 for B
            int amplifierModelIndex;        // "Amp A Model" / "Amp B Model"
            int cabinetModelIndex;          // "Cab A Model" / "Cab B Model"
            const char* lockKey;            // "AmpCabinetALocked" / "AmpCabinetBLocked"
            const char* cabinetKey;         // "InternalCabinetA" / "InternalCabinetB"
        };

        inline constexpr Chain chains[2] {
            { 0, indexOfHostParameter ("Amp A Model"), indexOfHostParameter ("Cab A Model"), "AmpCabinetALocked", "InternalCabinetA" },
            { 1, indexOfHostParameter ("Amp B Model"), indexOfHostParameter ("Cab B Model"), "AmpCabinetBLocked", "InternalCabinetB" },
        };

        static_assert (chains[0].amplifierModelIndex >= 0 && chains[0].cabinetModelIndex >= 0
                       && chains[1].amplifierModelIndex >= 0 && chains[1].cabinetModelIndex >= 0);

        /** The value of "Cab A/B Model" a locked chain plays: the built-in cabinet. */
        inline constexpr float lockedCabinetModel = 0.0f;

        /** The built-in cabinet that goes with an amplifier model value: k = trunc (3 v) in single
            precision, "Cab k+1", with the top value 1.0 (k = 3) folded into "Cab 3". Values
            below 0 and NaN give "Cab 1". */
        constexpr BuiltInCabinet cabinetFor (float amplifierModelValue) noexcept
        {
            const float scaled = 3.0f * amplifierModelValue;
            const int32 k = scaled >= 0.0f ? (scaled < 3.0f ? static_cast<int32> (scaled) : 2) : 0;
            return BuiltInCabinet::number (k + 1);
        }

        /** Whether a lock entry's value turns the lock on: only the boolean true does. */
        inline bool isOn (const Variant& lockValue)      { return lockValue.isBool() && lockValue.getBool(); }

        /** The chain whose lock key name is (0 or 1), or -1. */
        inline int32 chainOfLockKey (const String& name)
        {
            for (const Chain& c : chains)
                if (name == c.lockKey)
                    return c.chain;

            return -1;
        }

        /** The chain whose "Amp A/B Model" index is index (0 or 1), or -1. */
        constexpr int32 chainOfAmplifierModel (int index) noexcept
        {
            return index == chains[0].amplifierModelIndex ? 0 : index == chains[1].amplifierModelIndex ? 1 : -1;
        }

        /** The chain whose "Cab A/B Model" index is index (0 or 1), or -1. */
        constexpr int32 chainOfCabinetModel (int index) noexcept
        {
            return index == chains[0].cabinetModelIndex ? 0 : index == chains[1].cabinetModelIndex ? 1 : -1;
        }
    }
}
