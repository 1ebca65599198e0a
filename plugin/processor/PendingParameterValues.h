#pragma once

#include "framework/core/Types.h"
#include "framework/model/Program.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Vantor
{
    /** The processor's copy of the current program's 131 values and of its two cabinet locks,
        and the record of which values changed since the units and the program last took them.

        Host parameter changes arrive on any thread, possibly on several at once (automation inside
        the audio callback, the editor and undo on the message thread, control surfaces on their
        own). record only notes them: it stores the value and marks its index twice, once for the
        units (taken by the audio thread, which alone writes to the units) and once for the
        program (taken under the processor's lock by whoever next touches the program). So no
        unit has two writers and the program is never read while a state restore rebuilds it.

        Values are made safe on the way in: clamped to 0..1; a NaN is refused (the value stays).
        Two values count as equal when they fall on the same point of the host parameter's grid
        (steps of 0.001): a host that sends back the value it read, rounded, changes nothing.

        Everything here is lock-free and allocates nothing, except writePendingInto and
        takeProgram, which write or read a Program (never on the audio thread). */
    class PendingParameterValues
    {
    public:
        static constexpr int32 numValues = 131;

        /** The values of the built-in "Default" program, both cabinets locked; nothing pending. */
        PendingParameterValues() noexcept;

        PendingParameterValues (const PendingParameterValues&) = delete;
        PendingParameterValues& operator= (const PendingParameterValues&) = delete;

        //==============================================================================================
        // Any thread.

        /** Notes a host parameter change. False, with nothing noted, for an index outside
            0..130, a NaN, or a value equal on the grid to the one held. */
        bool record (int32 index, float value) noexcept;

        /** Has the units take the held value of index again at their next take (when it differs
            from what they last took): after a rule that held it back (a cabinet lock) lets go.
            Indices outside 0..130 are ignored. */
        void markForUnits (int32 index) noexcept;

        /** The value held for index (0..130); 0 outside. */
        float getValue (int32 index) const noexcept;

        /** The program's "AmpCabinetALocked" (chain 0) or "AmpCabinetBLocked" (chain 1) as the
            dispatch sees it: true only for the boolean true. */
        bool isCabinetLocked (int32 chain) const noexcept;
        void setCabinetLocked (int32 chain, bool locked) noexcept;

        /** value clamped to 0..1 (a NaN stays NaN). */
        static float clampToRange (float value) noexcept;

        /** Whether a and b fall on the same point of the host parameter's grid. */
        static bool equalOnGrid (float a, float b) noexcept;

        //==============================================================================================
        // Off the audio thread, under the processor's lock.

        /** A program now in force (construction, selection, a restored state): its values (made
            safe; a NaN gives the parameter's default) and locks replace the held ones, the units
            receive them at the next take as one program application, and what was pending for the
            program is dropped (it has been replaced). */
        void takeProgram (const Program& program);

        /** Stores the values pending for the program into it (index order) and clears their
            marks. True when the program was not modified before and is now: the moment the
            editor's preset list must show the mark. */
        bool writePendingInto (Program& program);

        bool hasPendingForProgram() const noexcept;

        //==============================================================================================
        // The audio thread.

        /** True once after each takeProgram: the units are to take every value as a program. */
        bool takeProgramApplication() noexcept;

        static constexpr int32 numWords = (numValues + 63) / 64;

        /** The pending marks of indices 64 x word .. 64 x word + 63 for the units, cleared. */
        std::uint64_t takePendingForUnits (int32 word) noexcept;

    private:
        using Marks = std::array<std::atomic<std::uint64_t>, numWords>;

        static void mark (Marks& marks, int32 index) noexcept;
        static std::uint64_t take (Marks& marks, int32 word) noexcept;

        std::array<std::atomic<float>, numValues> values;
        std::array<std::atomic<bool>, 2> cabinetLocks;
        Marks pendingForUnits {};
        Marks pendingForProgram {};
        std::atomic<bool> programApplication { false };
    };
}
