/*
 * Checks Array::sort on arrays of File, using both real directory entries and paths that do not
 * exist. The fixture gives each test a folder, its helpers put entries there or merely name them,
 * and listing() reads the folder back so that sorted names can be compared with literal lists. The
 * main comparator puts directories before files and then goes by name without regard to case;
 * another answers at random to show that sort keeps to its range even then. sort takes an
 * inclusive first and last index and a flag for ascending order.
 */
#include "framework/core/Array.h"
#include "framework/core/ArraySorting.h"
#include "framework/core/DirectoryIterator.h"
#include "framework/core/File.h"

#include "SpecialFolderRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using Vantor::AbstractComparator;
using Vantor::Array;
using Vantor::DirectoryIterator;
using Vantor::File;
using Vantor::int32;
using Vantor::String;
using Vantor::uint64;

namespace
{
    using Comparator = File::CaseInsensitiveTypeAndNameComparator;

    std::string nameOf (const File& f)
    {
        return f.getFileName (true).toByteString();
    }

    std::vector<std::string> namesOf (const Array<File>& files)
    {
        std::vector<std::string> names;

        for (const File& f : files)
            names.push_back (nameOf (f));

        return names;
    }

    /** A fresh folder of its own under the framework's temporary folder for each test. */
    class ArraySortingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            folder = File::getSpecialLocation (File::tempDirectory)
                         .getChildFile (String ((std::string ("sorting/") + info->name()).c_str()));
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs
            // without its folder.
            ASSERT_TRUE (folder.createDirectory().ok);
        }

        File makeFile (const char* name) const
        {
            const File f = folder.getChildFile (String (name));
            // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles
            // only in functions returning void.
            EXPECT_TRUE (f.create().ok);
            return f;
        }

        File makeDirectory (const char* name) const
        {
            const File f = folder.getChildFile (String (name));
            EXPECT_TRUE (f.createDirectory().ok);
            return f;
        }

        // Only builds the path and creates nothing, which gives the comparator a name with no
        // entry on disk behind it.
        File missing (const char* name) const
        {
            return folder.getChildFile (String (name));
        }

        /** The folder's entries, without "." and "..". */
        Array<File> listing() const
        {
            Array<File> files (16);
            DirectoryIterator iterator (folder);

            while (iterator.hasNext())
            {
                const File f = iterator.next();
                const std::string name = nameOf (f);

                // Counting these two directories would break the expected sizes and put extra
                // names at the front of the sorted lists.
                if (name != "." && name != "..")
                    files.add (f);
            }

            return files;
        }

        File folder;
    };

    /** Answers at random: a comparator that contradicts itself, as the file system can while a
        listing is being sorted. */
    class RandomComparator : public AbstractComparator<File>
    {
    public:
        int32 compare (const File& a, const File& b) const override
        {
            // Reads both elements, so that one taken from outside the array is noticed.
            const auto touched = a.getFullPathName().getNumBytes() + b.getFullPathName().getNumBytes();
            // The remainder is 0, 1 or 2, so the answer is -1, 0 or 1; a sum of 5, for example,
            // gives 2 and then 1. Adding the byte counts makes the result depend on both elements.
            return int32 ((random() + (uint64) touched) % 3) - 1;
        }

        bool equals (const File&, const File&) const override { return false; }

    private:
        // Mutable because compare is const yet advances the generator. The fixed seed repeats the
        // same sequence of draws on each run.
        mutable std::mt19937 random { 7 };
    };
}

//==================================================================================================
TEST_F (ArraySortingTest, ListingsPutDirectoriesFirstThenNamesIgnoringCase)
{
    makeFile ("b.bank");
    makeFile ("A.bank");
    makeDirectory ("Sub");
    makeFile ("c.bank");

    Array<File> files = listing();
    ASSERT_EQ (files.size(), 4);
    files.sort (Comparator::getInstance(), 0, files.size() - 1, true);
    EXPECT_EQ (namesOf (files), (std::vector<std::string> { "Sub", "A.bank", "b.bank", "c.bank" }));

    // Descending order is the exact reverse, so the directory moves to the end instead of staying
    // in front.
    files.sort (Comparator::getInstance(), 0, files.size() - 1, false);
    EXPECT_EQ (namesOf (files), (std::vector<std::string> { "c.bank", "b.bank", "A.bank", "Sub" }));

    // Directories among themselves by name, and before every file whatever the names.
    makeDirectory ("zeta");
    makeDirectory ("Alpha");
    // The digit sorts before the letters, so this file would come first if names alone decided.
    makeFile ("0 first by name.wav");
    files = listing();
    files.sort (Comparator::getInstance(), 0, files.size() - 1, true);
    EXPECT_EQ (namesOf (files),
               (std::vector<std::string> { "Alpha", "Sub", "zeta", "0 first by name.wav", "A.bank", "b.bank", "c.bank" }));
}

TEST_F (ArraySortingTest, ComparatorOrdersByTypeThenName)
{
    const File dirB = makeDirectory ("b");
    const File dirUpperC = makeDirectory ("C");
    const File fileA = makeFile ("a.wav");
    // Sits in a subfolder because a file system that ignores case would take A.WAV and a.wav in
    // one folder for the same file. No earlier step of this test makes "sub", so create() must
    // cope with an absent parent.
    const File fileUpperA = folder.getChildFile (String ("sub")).getChildFile (String ("A.WAV"));
    ASSERT_TRUE (fileUpperA.create().ok);
    const File dirNamedLikeFile = makeDirectory ("other");
    const File fileNamedLikeDir = makeFile ("x");
    const File otherDir = folder.getChildFile (String ("sub")).getChildFile (String ("X"));
    ASSERT_TRUE (otherDir.createDirectory().ok);

    struct Case { const char* what; File a, b; int32 compare; bool equals; };

    // Type decides only when both paths exist. The directory "C" against the missing "a" gives 1,
    // since c follows a; were the missing path treated as a file, the directory would win with -1.
    // Empty names come before all others. The results are compared exactly, so the comparator must
    // return -1, 0 or 1 and not just any number of the right sign.
    const Case cases[] =
    {
        { "directory before file", dirB, fileA, -1, false },
        { "file after directory", fileA, dirB, 1, false },
        { "directories by name ignoring case", dirB, dirUpperC, -1, false },
        { "files differing in case only", fileA, fileUpperA, 0, true },
        { "file and directory of the same name", fileNamedLikeDir, otherDir, 1, false },
        { "directory against a missing path: by name", dirUpperC, missing ("a"), 1, false },
        { "missing path against a directory: by name", missing ("a"), dirUpperC, -1, false },
        { "missing path named like a file", missing ("A.wav"), fileA, 0, true },
        { "null path: by its name", File(), dirB, -1, false },
        { "empty path against a file", File (""), fileA, -1, false },
        { "same directory", dirNamedLikeFile, dirNamedLikeFile, 0, true },
    };

    const Comparator& comparator = Comparator::getInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (comparator.compare (c.a, c.b), c.compare);
        EXPECT_EQ (comparator.equals (c.a, c.b), c.equals);
    }

    EXPECT_EQ (&Comparator::getInstance(), &comparator);
}

TEST_F (ArraySortingTest, TwoElementsInDescendingOrderAreSwapped)
{
    // In plain byte order "B" precedes "a", so the swap happens only if case is ignored.
    Array<File> files;
    files.add (makeFile ("B.wav"));
    files.add (makeFile ("a.wav"));

    files.sort (Comparator::getInstance(), 0, 1, true);
    EXPECT_EQ (namesOf (files), (std::vector<std::string> { "a.wav", "B.wav" }));

    // A range of one element (or none) is left alone.
    files.sort (Comparator::getInstance(), 1, 1, true);
    // A last index of -1 is what size() - 1 yields for an empty array, so callers need no check of
    // their own.
    files.sort (Comparator::getInstance(), 0, -1, true);
    EXPECT_EQ (namesOf (files), (std::vector<std::string> { "a.wav", "B.wav" }));
}

TEST_F (ArraySortingTest, AgreesWithAReferenceSortOnLargeListings)
{
    std::mt19937 random (11);
    std::vector<std::string> names;

    for (int i = 0; i < 300; ++i)
    {
        std::string name;

        // The limit is drawn again on every pass. The first pass always runs and a seventh never
        // can, so one to six characters are added.
        for (int n = 0; n < 1 + int (random() % 6); ++n)
            name += "aAbBcC _-.z"[random() % 11];

        // The random part holds no digits, so the index at the end keeps the names distinct even
        // when case is ignored.
        names.push_back (name + std::to_string (i));
    }

    Array<File> files;

    // Every fifth entry is a directory, 60 of the 300, so both parts of the ordering matter.
    for (std::size_t i = 0; i < names.size(); ++i)
        files.add (i % 5 == 0 ? makeDirectory (names[i].c_str()) : makeFile (names[i].c_str()));

    const Comparator& comparator = Comparator::getInstance();
    std::vector<File> reference (files.begin(), files.end());
    std::sort (reference.begin(), reference.end(), [&] (const File& a, const File& b) { return comparator.compare (a, b) < 0; });

    // Names are distinct, so the order is fully determined both ways.
    for (bool ascending : { true, false })
    {
        SCOPED_TRACE (ascending);
        files.sort (comparator, 0, files.size() - 1, ascending);

        for (int32 i = 0; i < files.size(); ++i)
        {
            // For descending order the reference is read from the back: i = 0 takes element 299 of
            // the 300.
            const File& expected = ascending ? reference[(std::size_t) i] : reference[reference.size() - 1 - (std::size_t) i];
            ASSERT_EQ (files[i], expected) << i;
        }
    }

    // Already sorted, and all names equal: both still split the range.
    files.sort (comparator, 0, files.size() - 1, false);
    // The range is already in descending order here, the input that gives a poorly chosen pivot
    // its most uneven splits.
    files.sort (comparator, 0, files.size() - 1, false);
    EXPECT_EQ (files[0], reference.back());

    Array<File> same;

    // The two spellings differ only in case, so every comparison gives 0. No order can be expected
    // of equal elements, hence only the count is checked.
    for (int i = 0; i < 500; ++i)
        same.add (missing (i % 2 == 0 ? "same" : "SAME"));

    same.sort (comparator, 0, same.size() - 1, true);
    EXPECT_EQ (same.size(), 500);
}

TEST_F (ArraySortingTest, AComparatorThatContradictsItselfStaysInRange)
{
    // Storage of exactly the count, so that a scan past either end leaves the block (the
    // sanitizer builds catch that), and a middle range, so that one into the neighbours shows.
    constexpr int32 count = 200;
    Array<File> files (count);
    std::vector<std::string> names;

    for (int32 i = 0; i < count; ++i)
    {
        // Yields "f1000" to "f1199". The equal width makes alphabetical order match index order,
        // which the final comparison with names relies on.
        names.push_back (std::string ("f").append (std::to_string (1000 + i)));
        files.add (missing (names.back().c_str()));
    }

    ASSERT_EQ (files.getAllocated(), count);
    RandomComparator comparator;

    // Sorts the 100 elements from 50 to 149, alternating the direction so that the scans of both
    // orders are run.
    for (int round = 0; round < 200; ++round)
        files.sort (comparator, 50, 149, round % 2 == 0);

    for (int32 i = 0; i < count; ++i)
    {
        if (i < 50 || i > 149)
        {
            ASSERT_EQ (nameOf (files[i]), names[(std::size_t) i]) << i;
        }
    }

    for (int round = 0; round < 200; ++round)
        files.sort (comparator, 0, count - 1, round % 2 == 0);

    // Still the same elements, each exactly once.
    std::vector<std::string> after = namesOf (files);
    // The random answers leave an arbitrary order, so sorting by name first turns the comparison
    // into one of content: a lost or duplicated element would show.
    std::sort (after.begin(), after.end());
    EXPECT_EQ (after, names);
}
