#include "framework/core/ArraySorting.h"

namespace Vantor
{
    int32 File::CaseInsensitiveTypeAndNameComparator::compare (const File& a, const File& b) const
    {
        if (a.existsAsFile() && b.isDirectory())
            return 1;

        if (b.existsAsFile() && a.isDirectory())
            return -1;

        return a.getFileName (true).compareIgnoreCase (b.getFileName (true));
    }

    bool File::CaseInsensitiveTypeAndNameComparator::equals (const File& a, const File& b) const
    {
        if ((a.existsAsFile() && b.isDirectory()) || (b.existsAsFile() && a.isDirectory()))
            return false;

        return a.getFileName (true).equalsIgnoreCase (b.getFileName (true));
    }

    //==================================================================================================
    Array<File>& ArrayOperations<File>::files()
    {
        return static_cast<Array<File>&> (*this);
    }

    void ArrayOperations<File>::sort (const AbstractComparator<File>& comparator, int32 first, int32 last, bool ascending)
    {
        Array<File>& array = files();

        // Which side of the pivot an element belongs to, whatever the direction.
        const auto before = [&] (const File& element, const File& pivot)
        {
            const int32 order = comparator.compare (element, pivot);
            return ascending ? order < 0 : order > 0;
        };

        const auto after = [&] (const File& element, const File& pivot)
        {
            const int32 order = comparator.compare (element, pivot);
            return ascending ? order > 0 : order < 0;
        };

        while (first < last)
        {
            // A copy: the swaps below move the element it was taken from.
            const File pivot (array[(first + last) >> 1]);
            int32 i = first;
            int32 j = last;

            while (i <= j)
            {
                while (i < last && before (array[i], pivot))
                    ++i;

                while (j > first && after (array[j], pivot))
                    --j;

                if (i <= j)
                {
                    array.swap (i, j);
                    ++i;
                    --j;
                }
            }

            // Both parts are strictly smaller than the range, so this ends even for a comparator
            // that contradicts itself. The parts are disjoint, so which is sorted first does not
            // matter; the larger one is taken by the loop.
            if (j - first < last - i)
            {
                if (j > first)
                    sort (comparator, first, j, ascending);

                first = i;
            }
            else
            {
                if (i < last)
                    sort (comparator, i, last, ascending);

                last = j;
            }
        }
    }
}
