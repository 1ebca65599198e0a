/*
 * Holds an ordered set of program banks with one index marking the current bank, and converts both
 * to and from a Variant tree. Adding, selecting and looking up all go through indexOfBank, so a
 * name means the same bank whatever its case. The index is a plain position that getCurrentBank
 * uses unchecked, so each change to the list has to consider it: addBank and fromVariant set it,
 * removeBank shifts it, and clear leaves it to the caller.
 */
#include "framework/model/ProgramBankAggregator.h"

namespace Vantor
{
    ProgramBankAggregator::ProgramBankAggregator (const ApplicationDescriptor& applicationDescriptor)
        : descriptor (&applicationDescriptor)
    {
    }

    ProgramBankAggregator::~ProgramBankAggregator() = default;

    //==============================================================================
    Variant ProgramBankAggregator::toVariant() const
    {
        Variant object (Variant::Type::Object);
        Variant bankArray (Variant::Type::Array);
        auto& elements = bankArray.getArrayReference();

        for (const ProgramBank& bank : banks)
        {
            Variant bankObject (Variant::Type::Object);
            bank.toVariant (bankObject);
            elements.add (bankObject);
        }

        auto& members = object.getObjectReference();
        members.setValue ("Program Banks", bankArray);
        // Written as an int because fromVariant tests the member with isInt and falls back to 0
        // for other types.
        members.setValue ("Default Program Bank", Variant (static_cast<int> (currentBankIndex)));
        return object;
    }

    Result ProgramBankAggregator::fromVariant (const Variant& value)
    {
        if (! value.isObject())
            return Result::failure ("JSON root is not an Object.");

        const auto& members = value.getObjectReference();
        const Variant& bankArray = members.getValue ("Program Banks");

        if (! bankArray.isArray())
            return Result::failure ("Program Banks not found.");

        // Cleared only after both shape checks, so a refused tree leaves the old banks and index
        // in place. From here on the result is success, even when every element is skipped.
        banks.clear (initialBankStorage);

        for (const Variant& element : bankArray.getArrayReference())
        {
            if (! element.isObject() || ! element.getObjectReference().contains ("Name"))
                continue;

            // A fresh bank for each element, so nothing from an element that failed to read
            // carries over into the next.
            ProgramBank bank ("Default", *descriptor);

            // The set refuses a name already held; a bank that fails to read is skipped.
            if (bank.fromVariant (element).ok)
                banks.add (bank);
        }

        // The index comes from the text: one that names no bank read would make getCurrentBank
        // read outside the list.
        const Variant& defaultBank = members.getValue ("Default Program Bank");
        currentBankIndex = defaultBank.isInt() ? defaultBank.getInt() : 0;

        // Skipped elements shorten the list: a saved index of 2 with only two banks read becomes
        // 0, and with no bank read it becomes -1, the value addBank takes as no current bank.
        if (currentBankIndex < 0 || currentBankIndex >= banks.size())
            currentBankIndex = banks.isEmpty() ? -1 : 0;

        return Result::success();
    }

    //==============================================================================
    bool ProgramBankAggregator::addBank (const ProgramBank& bank, bool select)
    {
        // False means no bank was added, yet with select the current bank may still have changed.
        const int32 held = indexOfBank (bank.getName());

        if (held >= 0)
        {
            if (select)
                currentBankIndex = held;

            return false;
        }

        if (! banks.add (bank))
            return false;

        // The new bank is last, so its index is the size less one. The first bank added at index
        // -1 becomes current at 0 even without select.
        if (select || currentBankIndex == -1)
            currentBankIndex = banks.size() - 1;

        return true;
    }

    int32 ProgramBankAggregator::indexOfBank (const String& bankName) const
    {
        if (bankName.isNullOrEmpty())
            return -1;

        for (int32 i = 0; i < banks.size(); ++i)
            if (File::equalsIgnoreCase (bankName, banks[i].getName()))
                return i;

        return -1;
    }

    bool ProgramBankAggregator::containsBank (const String& bankName) const
    {
        return indexOfBank (bankName) >= 0;
    }

    void ProgramBankAggregator::removeBank (int32 index)
    {
        if (index < 0 || index >= banks.size())
            return;

        // Destroyed in place: remove() would hand back a copy of the whole bank.
        banks.removeRange (index, index, true);

        // Keeps the same bank current: with current 3, removing 1 gives 2, while removing 5 leaves
        // 3.
        if (index < currentBankIndex)
            --currentBankIndex;
    }

    void ProgramBankAggregator::clear()
    {
        // The old index stays, so the -1 test in addBank will not select the next bank; that call
        // must pass select.
        banks.clear();
    }
}
