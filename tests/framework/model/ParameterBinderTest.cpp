/*
 * Pins how a ParameterBinder translates between host and component keys, for integer indices and
 * for names. A bind call normally writes a forward entry and a reverse entry, and a lookup in one
 * direction reads only its own side. The tests fill a binder, query it both ways, then rebind,
 * unbind or copy it to show that the two sides can come to disagree. The binding counts follow the
 * host side, so they say nothing about leftover reverse entries.
 */
#include "framework/model/ParameterBinder.h"

#include <gtest/gtest.h>

using Vantor::int32;
using Vantor::ParameterBinder;
using Vantor::String;

namespace
{
    /** A binding like the processor's cabinet binding: host indices with a crossing pair, and
        the two metadata names. */
    struct CabinetBindings : public ParameterBinder
    {
        CabinetBindings()
        {
            bind (105, 0);
            bind (106, 1);

            // Binds the run 117..123 to 2..8: i = 0 gives 117 to 2, i = 6 gives 123 to 8.
            for (int32 i = 0; i < 7; ++i)
                bind (117 + i, 2 + i);

            // The higher host index takes the lower component index, so a lookup that relied on
            // order or on a fixed offset would fail here.
            bind (64, 34);
            bind (65, 33);
            bindNames ("IRPathA", "IRPath");
            bindNames ("InternalCabinetA", "InternalCabinet");
        }
    };

    void expectCabinetBindings (const ParameterBinder& binder)
    {
        const int32 pairs[][2] = { { 105, 0 }, { 106, 1 }, { 117, 2 }, { 123, 8 }, { 64, 34 }, { 65, 33 } };

        for (const auto& pair : pairs)
        {
            SCOPED_TRACE (pair[0]);
            EXPECT_TRUE (binder.isHostIndexBound (pair[0]));
            EXPECT_TRUE (binder.isComponentIndexBound (pair[1]));
            EXPECT_EQ (binder.getComponentIndex (pair[0]), pair[1]);
            EXPECT_EQ (binder.getComponentIndexOr (pair[0], -1), pair[1]);
            EXPECT_EQ (binder.getHostIndex (pair[1]), pair[0]);
            EXPECT_EQ (binder.getHostIndexOr (pair[1], -1), pair[0]);
        }

        EXPECT_EQ (binder.getNumBindings(), 11);
        EXPECT_EQ (binder.getNumNameBindings(), 2);

        EXPECT_TRUE (binder.containsHostName ("IRPathA"));
        EXPECT_TRUE (binder.containsComponentName ("InternalCabinet"));
        EXPECT_EQ (binder.getComponentName ("IRPathA"), String ("IRPath"));
        EXPECT_EQ (binder.getComponentNameOr ("InternalCabinetA", "none"), String ("InternalCabinet"));
        EXPECT_EQ (binder.getHostName ("IRPath"), String ("IRPathA"));
        EXPECT_EQ (binder.getHostNameOr ("InternalCabinet", "none"), String ("InternalCabinetA"));
    }
}

TEST (ParameterBinder, MapsIndicesAndNamesBothWays)
{
    CabinetBindings binder;
    expectCabinetBindings (binder);
}

TEST (ParameterBinder, UnboundKeysGiveTheFallback)
{
    CabinetBindings binder;

    EXPECT_FALSE (binder.isHostIndexBound (7));
    EXPECT_EQ (binder.getComponentIndexOr (7, -1), -1);
    EXPECT_EQ (binder.getComponentIndexOr (7, 99), 99);
    // Without an explicit fallback an unbound index gives -1, which a caller can't tell from a
    // real binding to -1.
    EXPECT_EQ (binder.getComponentIndex (7), -1);
    EXPECT_FALSE (binder.isComponentIndexBound (40));
    EXPECT_EQ (binder.getHostIndexOr (40, 5), 5);
    EXPECT_EQ (binder.getHostIndex (40), -1);

    // Host and unit indices live in separate maps: unit 0 is bound, host 0 is not.
    EXPECT_FALSE (binder.isHostIndexBound (0));

    EXPECT_FALSE (binder.containsHostName ("IRPath")) << "names compare exactly, per direction";
    EXPECT_FALSE (binder.containsHostName ("irpatha"));
    EXPECT_EQ (binder.getComponentNameOr ("AmpCabinetALocked", "kept"), String ("kept"));
    EXPECT_TRUE (binder.getComponentName ("AmpCabinetALocked").isNull());
    EXPECT_TRUE (binder.getHostName ("Nothing").isNull());
}

TEST (ParameterBinder, RebindingLeavesTheOldReverseEntry)
{
    ParameterBinder binder;

    binder.bind (5, 1);
    binder.bind (5, 2);
    // The forward entry for 5 now holds 2, while the reverse side keeps both 1 to 5 and 2 to 5.
    EXPECT_EQ (binder.getComponentIndex (5), 2);
    EXPECT_EQ (binder.getHostIndex (2), 5);
    EXPECT_EQ (binder.getHostIndex (1), 5);
    EXPECT_EQ (binder.getNumBindings(), 1) << "counts host keys only";

    // The two sides are erased by their own keys without a check that they form a pair: host 5
    // goes, component 3 has no entry, and components 1 and 2 still name host 5.
    binder.unbind (5, 3);
    EXPECT_FALSE (binder.isHostIndexBound (5));
    EXPECT_EQ (binder.getHostIndex (1), 5);
    EXPECT_EQ (binder.getHostIndex (2), 5);
    EXPECT_EQ (binder.getNumBindings(), 0);

    binder.unbind (5, 3);
    // Host 8 was never bound, yet the reverse entry of component 2 is removed.
    binder.unbind (8, 2);
    EXPECT_FALSE (binder.isComponentIndexBound (2));
    EXPECT_TRUE (binder.isComponentIndexBound (1));
}

TEST (ParameterBinder, NegativeAndManyIndicesAreKeys)
{
    ParameterBinder binder;

    binder.bind (-3, 3);
    binder.bind (3, -3);
    // Written as a subtraction because 2147483648 doesn't fit in a 32-bit int, so the smallest
    // value has no plain literal.
    binder.bind (-2147483647 - 1, 0);

    // More pairs than the initial buckets can hold without growing.
    for (int32 i = 0; i < 131; ++i)
        binder.bind (1000 + i, 2000 + i);

    EXPECT_EQ (binder.getComponentIndex (-3), 3);
    EXPECT_EQ (binder.getComponentIndex (3), -3);
    EXPECT_EQ (binder.getHostIndex (-3), 3);
    EXPECT_EQ (binder.getComponentIndex (-2147483647 - 1), 0);
    EXPECT_EQ (binder.getNumBindings(), 134);

    for (int32 i = 0; i < 131; ++i)
    {
        ASSERT_EQ (binder.getComponentIndex (1000 + i), 2000 + i);
        ASSERT_EQ (binder.getHostIndex (2000 + i), 1000 + i);
    }
}

TEST (ParameterBinder, NamesBindAndUnbindPerDirection)
{
    ParameterBinder binder;

    binder.bindNames ("IRPathB", "IRPath");
    binder.bindNames ("IRPathB", "Other");
    EXPECT_EQ (binder.getComponentName ("IRPathB"), String ("Other"));
    EXPECT_EQ (binder.getHostName ("IRPath"), String ("IRPathB"));
    EXPECT_EQ (binder.getNumNameBindings(), 1);

    // Removes the host key although the component name doesn't match; both reverse names stay
    // behind.
    binder.unbindNames ("IRPathB", "Missing");
    EXPECT_FALSE (binder.containsHostName ("IRPathB"));
    EXPECT_TRUE (binder.containsComponentName ("IRPath"));
    EXPECT_TRUE (binder.containsComponentName ("Other"));
    EXPECT_EQ (binder.getNumNameBindings(), 0);
}

TEST (ParameterBinder, NullNamesAreNeverKeys)
{
    ParameterBinder binder;

    // Only the side with a non-null key is stored: the first call leaves Unit pointing to a null
    // host name, the second leaves Host pointing to a null component name.
    binder.bindNames (String(), "Unit");
    binder.bindNames ("Host", String());

    EXPECT_FALSE (binder.containsHostName (String()));
    EXPECT_FALSE (binder.containsComponentName (String()));
    EXPECT_EQ (binder.getComponentNameOr (String(), "fallback"), String ("fallback"));
    EXPECT_EQ (binder.getNumNameBindings(), 1) << "only \"Host\" became a host key";
    EXPECT_TRUE (binder.containsHostName ("Host"));
    // A null result therefore doesn't prove that a name is unbound; containsHostName does tell.
    EXPECT_TRUE (binder.getComponentName ("Host").isNull());
    EXPECT_TRUE (binder.getHostName ("Unit").isNull()) << "bound to the null host name";

    binder.unbindNames (String(), String());
    EXPECT_EQ (binder.getNumNameBindings(), 1);
}

TEST (ParameterBinder, CopiesAreDeepAndIndependent)
{
    CabinetBindings source;
    ParameterBinder copy (source);
    expectCabinetBindings (copy);

    // Removes a pair, rebinds an index and removes a name in the source, so that a copy sharing
    // its maps would show it.
    source.unbind (105, 0);
    source.bind (64, 40);
    source.unbindNames ("IRPathA", "IRPath");
    expectCabinetBindings (copy);

    copy.bind (1, 1);
    copy.bindNames ("X", "Y");

    EXPECT_FALSE (source.isHostIndexBound (105));
    EXPECT_FALSE (source.isHostIndexBound (1));
    EXPECT_FALSE (source.containsHostName ("X"));
    EXPECT_FALSE (source.containsHostName ("IRPathA"));

    ParameterBinder assigned;
    assigned.bind (9, 9);
    // Assignment replaces the whole content, so the earlier pair 9 to 9 is gone rather than
    // merged.
    assigned = copy;
    EXPECT_FALSE (assigned.isHostIndexBound (9));
    EXPECT_EQ (assigned.getComponentIndex (65), 33);
    EXPECT_EQ (assigned.getHostName ("Y"), String ("X"));
    copy.unbind (65, 33);
    EXPECT_TRUE (assigned.isHostIndexBound (65));
}
