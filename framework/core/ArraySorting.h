#pragma once

#include "framework/core/AbstractComparator.h"
#include "framework/core/Array.h"
#include "framework/core/File.h"
#include "framework/core/Singleton.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** The order of directory listings: directories before files, then file names (with their
        extensions) compared ignoring case. A path that does not exist is neither, so it is
        ordered by name against everything.

        Every comparison asks the file system about both paths. One process-wide instance,
        built on first use (thread-safe) and shared by everyone who sorts listings. */
    class File::CaseInsensitiveTypeAndNameComparator : public AbstractComparator<File>,
                                                       public Singleton<File::CaseInsensitiveTypeAndNameComparator>,
                                                       public Uncopyable
    {
    public:
        ~CaseInsensitiveTypeAndNameComparator() override = default;

        /** 1 for a file against a directory, -1 for a directory against a file, else
            String::compareIgnoreCase of the file names. */
        int32 compare (const File& a, const File& b) const override;

        /** False for a file and a directory; else whether the file names are equal ignoring case. */
        bool equals (const File& a, const File& b) const override;

    private:
        friend class Singleton<CaseInsensitiveTypeAndNameComparator>;
        CaseInsensitiveTypeAndNameComparator() = default;
    };

    /** Sorting of file listings, a member of every Array<File>. */
    template <>
    class ArrayOperations<File>
    {
    public:
        /** Sorts positions first to last (both included) in place by a quicksort around the
            middle element, swapping through the array's swap. Not stable: elements the
            comparator finds equal may end in either order. A range of fewer than two elements is
            left alone.

            The scans stay inside the range even when the comparator contradicts itself (a file
            that is deleted while the listing is sorted), and recursion goes into the smaller
            part only, so the stack stays shallow whatever the input. */
        void sort (const AbstractComparator<File>& comparator, int32 first, int32 last, bool ascending);

    private:
        Array<File>& files();
    };
}
