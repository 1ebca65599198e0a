/*
 * Holds the latest value of every host parameter, with two independent sets of change marks: one
 * for the processing units, one for the program. record stores a live change and marks it for
 * both; takeProgram replaces all values and locks at once and raises a single request instead of
 * marks. Each reader takes its own marks and then reads the values, while writers store the value
 * before the mark, so a change arriving in between is at worst handled twice and not lost.
 */
#include "plugin/processor/PendingParameterValues.h"

#include "plugin/processor/HostParameterTable.h"

#include "framework/core/Variant.h"

#include <cmath>

namespace Vantor
{
    // Values and table rows share one index, so a row added to the table without room for its
    // value must not build.
    static_assert (PendingParameterValues::numValues == numHostParameters);

    namespace
    {
        // Indexed by chain: 0 for A, 1 for B.
        const char* const lockKeys[2] = { "AmpCabinetALocked", "AmpCabinetBLocked" };

        /** The host parameter's grid: 1000 steps over 0..1. */
        constexpr double gridSteps = 1000.0;
    }

    PendingParameterValues::PendingParameterValues() noexcept
    {
        // Relaxed stores are enough while the object is being constructed, since no other thread
        // can be using it yet.
        for (int32 i = 0; i < numValues; ++i)
            values[(size_t) i].store (hostParameters[(size_t) i].defaultValue, std::memory_order_relaxed);

        // Both locks start on and stay so until a program is taken or setCabinetLocked is called.
        for (auto& lock : cabinetLocks)
            lock.store (true, std::memory_order_relaxed);
    }

    float PendingParameterValues::clampToRange (float value) noexcept
    {
        // A NaN fails both comparisons and is returned as it is, so callers sort it out first.
        return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }

    bool PendingParameterValues::equalOnGrid (float a, float b) noexcept
    {
        // 0.5004 and 0.5 both round to step 500 and count as equal, while 0.5006 rounds to 501 and
        // differs.
        return std::lround (double (a) * gridSteps) == std::lround (double (b) * gridSteps);
    }

    void PendingParameterValues::mark (Marks& marks, int32 index) noexcept
    {
        // Index 67 sets bit 3 of word 1. The atomic OR keeps marks that other threads set in the
        // same word; the caller has checked the index.
        marks[(size_t) (index / 64)].fetch_or (std::uint64_t (1) << (index % 64), std::memory_order_acq_rel);
    }

    std::uint64_t PendingParameterValues::take (Marks& marks, int32 word) noexcept
    {
        if (word < 0 || word >= numWords)
            return 0;

        // Reading and clearing are one atomic step, so a mark set at the same moment is either
        // returned now or left for the next take.
        return marks[(size_t) word].exchange (0, std::memory_order_acq_rel);
    }

    //==================================================================================================
    bool PendingParameterValues::record (int32 index, float value) noexcept
    {
        if (index < 0 || index >= numValues || std::isnan (value))
            return false;

        const float safe = clampToRange (value);
        auto& held = values[(size_t) index];

        // A change that stays within the same grid step leaves the held value and the marks alone,
        // so a host repeating a value with slight rounding does not modify the program.
        if (equalOnGrid (safe, held.load (std::memory_order_relaxed)))
            return false;

        // The value first: a take that sees the mark sees this value or a later one.
        held.store (safe, std::memory_order_release);
        // Separate marks let the units and the program each take the change in their own time,
        // without hiding it from the other.
        mark (pendingForUnits, index);
        mark (pendingForProgram, index);
        return true;
    }

    void PendingParameterValues::markForUnits (int32 index) noexcept
    {
        // Asks for the held value to be carried again without marking the program, whose value has
        // not changed.
        if (index >= 0 && index < numValues)
            mark (pendingForUnits, index);
    }

    float PendingParameterValues::getValue (int32 index) const noexcept
    {
        if (index < 0 || index >= numValues)
            return 0.0f;

        return values[(size_t) index].load (std::memory_order_acquire);
    }

    bool PendingParameterValues::isCabinetLocked (int32 chain) const noexcept
    {
        return chain >= 0 && chain < 2 && cabinetLocks[(size_t) chain].load (std::memory_order_acquire);
    }

    void PendingParameterValues::setCabinetLocked (int32 chain, bool locked) noexcept
    {
        if (chain >= 0 && chain < 2)
            cabinetLocks[(size_t) chain].store (locked, std::memory_order_release);
    }

    //==================================================================================================
    void PendingParameterValues::takeProgram (const Program& program)
    {
        // Changes still waiting were meant for the program before this one. Left in place, their
        // marks would make writePendingInto treat them as edits of the new program.
        for (int32 word = 0; word < numWords; ++word)
            take (pendingForProgram, word);

        for (int32 i = 0; i < numValues; ++i)
        {
            // A program with fewer parameters than the table gets the table's defaults for the
            // rest, and a NaN is replaced in the same way.
            float value = i < program.getNumParameters() ? program.getParameterValue (i) : hostParameters[(size_t) i].defaultValue;

            if (std::isnan (value))
                value = hostParameters[(size_t) i].defaultValue;

            values[(size_t) i].store (clampToRange (value), std::memory_order_release);
        }

        for (int32 chain = 0; chain < 2; ++chain)
        {
            const Variant& lock = program.getMetadataValue (lockKeys[chain]);
            // Only a stored boolean true locks the chain; an entry of another type counts as
            // unlocked.
            setCabinetLocked (chain, lock.isBool() && lock.getBool());
        }

        // Raised last and with release, so a thread that takes the request also sees the values
        // and locks stored above.
        programApplication.store (true, std::memory_order_release);
    }

    bool PendingParameterValues::writePendingInto (Program& program)
    {
        // Remembered up front because the result reports only the step from unmodified to
        // modified; further changes to a program already modified return false.
        const bool wasModified = program.isModified();

        for (int32 word = 0; word < numWords; ++word)
        {
            std::uint64_t marks = take (pendingForProgram, word);

            for (int32 bit = 0; marks != 0; ++bit, marks >>= 1)
            {
                const int32 index = word * 64 + bit;

                // Marks beyond the program's own parameter count are dropped, since the take has
                // already cleared them.
                if ((marks & 1) != 0 && index < program.getNumParameters())
                    program.setParameterValue (index, getValue (index));
            }
        }

        return ! wasModified && program.isModified();
    }

    bool PendingParameterValues::hasPendingForProgram() const noexcept
    {
        // Only looks and clears nothing, so the marks remain for writePendingInto.
        for (const auto& word : pendingForProgram)
            if (word.load (std::memory_order_acquire) != 0)
                return true;

        return false;
    }

    bool PendingParameterValues::takeProgramApplication() noexcept
    {
        // Each request is handed out once. Several programs taken before this call merge into one
        // request, and the reader then finds the values of the latest.
        return programApplication.exchange (false, std::memory_order_acq_rel);
    }

    std::uint64_t PendingParameterValues::takePendingForUnits (int32 word) noexcept
    {
        return take (pendingForUnits, word);
    }
}
