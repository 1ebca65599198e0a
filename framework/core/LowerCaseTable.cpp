/*
 * Turns a capital letter's code point into its small letter, using a table of runs that is fixed
 * at compile time; a code point that no run covers comes back unchanged. ASCII is answered by
 * comparison alone. Anything higher goes through a binary search for the one run that could hold
 * it, and then a range and parity check decides whether the run's offset applies. The search is
 * only right for ordered, disjoint runs, so the build itself checks the table. Nothing here is
 * written at run time, so concurrent calls need no lock.
 */
#include "framework/core/LowerCaseTable.h"

#include <cstddef>

namespace Vantor::LowerCaseTable
{
    namespace
    {
        /** Capitals first..last, taking every code point (step 1) or only those of first's parity
            (step 2), each mapped to itself + offset. A single mapping is a run of one. */
        struct Run
        {
            uint32 first;
            // Inclusive, so a single mapping has last equal to first.
            uint32 last;
            uint32 step;
            // Signed, because some small letters lie below their capitals: 0x1F08 with -8 gives
            // 0x1F00.
            int32 offset;
        };

        // Sorted by first, runs do not overlap (binary search below relies on both).
        constexpr Run runs[] =
        {
            { 0x0041, 0x005A, 1, 0x20 },
            { 0x00C0, 0x00D6, 1, 0x20 },
            { 0x00D8, 0x00DE, 1, 0x20 },
            { 0x0100, 0x012E, 2, 1 },
            { 0x0130, 0x0130, 1, 0x0069 - 0x0130 },
            { 0x0132, 0x0136, 2, 1 },
            { 0x0139, 0x0147, 2, 1 },
            { 0x014A, 0x0176, 2, 1 },
            { 0x0178, 0x0178, 1, 0x00FF - 0x0178 },
            { 0x0179, 0x017D, 2, 1 },
            { 0x0181, 0x0181, 1, 0x0253 - 0x0181 },
            { 0x0182, 0x0184, 2, 1 },
            { 0x0186, 0x0186, 1, 0x0254 - 0x0186 },
            { 0x0187, 0x0187, 1, 1 },
            { 0x018A, 0x018A, 1, 0x0257 - 0x018A },
            { 0x018B, 0x018B, 1, 1 },
            { 0x018E, 0x018F, 1, 0xCA },
            { 0x0190, 0x0190, 1, 0x025B - 0x0190 },
            { 0x0191, 0x0191, 1, 1 },
            { 0x0193, 0x0193, 1, 0x0260 - 0x0193 },
            { 0x0194, 0x0194, 1, 0x0263 - 0x0194 },
            { 0x0196, 0x0196, 1, 0x0269 - 0x0196 },
            { 0x0197, 0x0197, 1, 0x0268 - 0x0197 },
            { 0x0198, 0x0198, 1, 1 },
            { 0x019C, 0x019C, 1, 0x026F - 0x019C },
            { 0x019D, 0x019D, 1, 0x0272 - 0x019D },
            { 0x019F, 0x019F, 1, 0x0275 - 0x019F },
            { 0x01A0, 0x01A4, 2, 1 },
            { 0x01A7, 0x01A7, 1, 1 },
            { 0x01A9, 0x01A9, 1, 0x0283 - 0x01A9 },
            { 0x01AC, 0x01AC, 1, 1 },
            { 0x01AE, 0x01AE, 1, 0x0288 - 0x01AE },
            { 0x01AF, 0x01AF, 1, 1 },
            { 0x01B1, 0x01B2, 1, 0xD9 },
            { 0x01B3, 0x01B5, 2, 1 },
            { 0x01B7, 0x01B7, 1, 0x0292 - 0x01B7 },
            { 0x01B8, 0x01B8, 1, 1 },
            { 0x01BC, 0x01BC, 1, 1 },
            { 0x01C4, 0x01C4, 1, 2 },
            { 0x01C5, 0x01C5, 1, 1 },
            { 0x01C7, 0x01C7, 1, 2 },
            { 0x01C8, 0x01C8, 1, 1 },
            { 0x01CA, 0x01CA, 1, 2 },
            { 0x01CB, 0x01DB, 2, 1 },
            { 0x01DE, 0x01EE, 2, 1 },
            { 0x01F1, 0x01F1, 1, 2 },
            { 0x01F4, 0x01F4, 1, 1 },
            { 0x01FA, 0x0216, 2, 1 },
            { 0x0386, 0x0386, 1, 0x03AC - 0x0386 },
            { 0x0388, 0x038A, 1, 0x25 },
            { 0x038C, 0x038C, 1, 0x03CC - 0x038C },
            { 0x038E, 0x038F, 1, 0x3F },
            { 0x0391, 0x03A1, 1, 0x20 },
            { 0x03A3, 0x03AB, 1, 0x20 },
            { 0x03E2, 0x03EE, 2, 1 },
            { 0x0401, 0x040C, 1, 0x50 },
            { 0x040E, 0x040F, 1, 0x50 },
            { 0x0410, 0x042F, 1, 0x20 },
            { 0x0460, 0x0480, 2, 1 },
            { 0x0490, 0x04BE, 2, 1 },
            { 0x04C1, 0x04C3, 2, 1 },
            { 0x04C7, 0x04C7, 1, 1 },
            { 0x04CB, 0x04CB, 1, 1 },
            { 0x04D0, 0x04EA, 2, 1 },
            { 0x04EE, 0x04F4, 2, 1 },
            { 0x04F8, 0x04F8, 1, 1 },
            { 0x0531, 0x0556, 1, 0x30 },
            { 0x10A0, 0x10C5, 1, 0x30 },
            { 0x1E00, 0x1E94, 2, 1 },
            { 0x1EA0, 0x1EF8, 2, 1 },
            { 0x1F08, 0x1F0F, 1, -8 },
            { 0x1F18, 0x1F1D, 1, -8 },
            { 0x1F28, 0x1F2F, 1, -8 },
            { 0x1F38, 0x1F3F, 1, -8 },
            { 0x1F48, 0x1F4D, 1, -8 },
            { 0x1F59, 0x1F5F, 2, -8 },
            { 0x1F68, 0x1F6F, 1, -8 },
            { 0x1F88, 0x1F8F, 1, -8 },
            { 0x1F98, 0x1F9F, 1, -8 },
            { 0x1FA8, 0x1FAF, 1, -8 },
            { 0x1FB8, 0x1FB9, 1, -8 },
            { 0x1FD8, 0x1FD9, 1, -8 },
            { 0x1FE8, 0x1FE9, 1, -8 },
            { 0x24B6, 0x24CF, 1, 0x1A },
            { 0xFF21, 0xFF3A, 1, 0x20 },
        };

        constexpr bool isSortedAndDisjoint()
        {
            // A reversed run could never match, a step of 0 would divide by zero in toLower, and
            // an offset of 0 would map a letter to itself.
            for (const Run& run : runs)
                if (run.last < run.first || (run.step != 1 && run.step != 2) || run.offset == 0)
                    return false;

            // Starts at 1 because each run is compared with the one before it. Equality is refused
            // too, since last is inclusive.
            for (std::size_t i = 1; i < sizeof (runs) / sizeof (runs[0]); ++i)
                if (runs[i].first <= runs[i - 1].last)
                    return false;

            return true;
        }

        // A new row in the wrong place stops the build instead of making lookups miss.
        static_assert (isSortedAndDisjoint());
    }

    uint32 toLower (uint32 codePoint) noexcept
    {
        // Besides being quick, this leaves only values above the first run's start (0x41) for the
        // search, which therefore needs no "before the table" case.
        if (codePoint < 0x80)
            return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + 0x20 : codePoint;

        // Last run starting at or before the code point.
        std::size_t low = 0, high = sizeof (runs) / sizeof (runs[0]);

        // Throughout, runs[low] starts at or before the code point, and high is either the table
        // size or a run starting after it. Middle lies strictly between them, so the range shrinks
        // on every pass and the table is never read past its end.
        while (high - low > 1)
        {
            const std::size_t middle = (low + high) / 2;

            if (runs[middle].first <= codePoint)
                low = middle;
            else
                high = middle;
        }

        const Run& run = runs[low];

        // The run found may end before the code point, or skip it: 0x00D7 lands on 0x00C0..0x00D6
        // and is past its end, while 0x0101 lies inside 0x0100..0x012E but at an odd distance,
        // being already small. Both return unchanged.
        if (codePoint < run.first || codePoint > run.last || (codePoint - run.first) % run.step != 0)
            return codePoint;

        // Added as signed so that negative offsets work: 0x0178 - 0x79 gives 0x00FF. Values that
        // get here are at most 0xFF3A, so the cast to int32 loses nothing.
        return (uint32) ((int32) codePoint + run.offset);
    }
}
