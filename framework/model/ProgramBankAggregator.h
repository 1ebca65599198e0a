#pragma once

#include "framework/core/JSON.h"
#include "framework/core/Set.h"
#include "framework/model/ApplicationDescriptor.h"
#include "framework/model/ProgramBank.h"

namespace Vantor
{
    /** All banks of a plug-in instance, with a current bank. Bank names are unique ignoring case:
        the set refuses a bank whose name equals a held one, and addBank leaves the held bank as
        it is. A caller that means to replace a bank removes the old one first.

        The current index is stored as given and only moved by removeBank; operations that return
        the current bank need it to be valid. Not safe for concurrent use. */
    class ProgramBankAggregator : public JSON::Convertible
    {
    public:
        /** No banks, current index -1. The descriptor must outlive the aggregator. */
        explicit ProgramBankAggregator (const ApplicationDescriptor& descriptor);
        ~ProgramBankAggregator() override;

        /** { "Program Banks" : [ one ProgramBank::toVariant object per bank, in order ],
              "Default Program Bank" : the current index }. No bank file uses this form. */
        Variant toVariant() const override;

        /** Reads the form above. "JSON root is not an Object." and "Program Banks not found."
            change nothing. Otherwise every bank is destroyed and each element that is an object
            with a "Name" is read into ProgramBank ("Default", descriptor) and appended when that
            succeeds and no held bank has its name; the others are skipped. Current index:
            "Default Program Bank" when an int, else 0. */
        Result fromVariant (const Variant& value) override;

        //==============================================================================
        /** When a bank of equal name (ignoring case) is held, nothing changes except that with
            select it becomes current; false. Otherwise a copy is appended and becomes current with
            select or when no bank was current; true. */
        bool addBank (const ProgramBank& bank, bool select);

        int32 getNumBanks() const noexcept                      { return banks.size(); }
        ProgramBank& getBank (int32 index) noexcept             { return banks[index]; }
        const ProgramBank& getBank (int32 index) const noexcept { return banks[index]; }

        /** -1 when none. */
        int32 getCurrentBankIndex() const noexcept              { return currentBankIndex; }

        /** Stored without any check. */
        void setCurrentBankIndex (int32 index) noexcept         { currentBankIndex = index; }

        ProgramBank& getCurrentBank() noexcept                  { return banks[currentBankIndex]; }
        const ProgramBank& getCurrentBank() const noexcept      { return banks[currentBankIndex]; }

        /** The first bank whose name equals bankName ignoring case, or -1 (always for a null or
            empty name). */
        int32 indexOfBank (const String& bankName) const;
        bool containsBank (const String& bankName) const;

        /** Destroys the bank at index (an index outside the list is ignored). The current index
            moves down by one when index lay before it, and stays otherwise, also when the current
            bank itself was removed: callers select a neighbour first. */
        void removeBank (int32 index);

        /** Destroys every bank and frees the storage; the current index is not changed (callers
            add a bank with select at once). */
        void clear();

        const ApplicationDescriptor& getApplicationDescriptor() const noexcept { return *descriptor; }

    private:
        static constexpr int32 initialBankStorage = 16;

        Set<ProgramBank> banks { initialBankStorage };
        int32 currentBankIndex = -1;
        const ApplicationDescriptor* descriptor;
    };
}
