/*
 * Hands out the bank table compiled into the plug-in as a span, and a bank's bytes as text.
 */
#include "plugin/processor/FactoryBanks.h"

namespace Vantor
{
    String FactoryBank::getText() const
    {
        return String (reinterpret_cast<const char*> (bytes), 0, numBytes);
    }

    std::span<const FactoryBank> getFactoryBanks() noexcept
    {
        return { FactoryBankData::banks, static_cast<size_t> (FactoryBankData::numBanks) };
    }
}
