#pragma once

#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <span>

namespace Vantor
{
    /** One of the read-only preset banks the plug-in carries inside itself: its file name in the
        banks folder, its bank name and its one-line JSON text in the bank file form (UTF-8, no
        byte-order mark, no terminator). The texts are generated at build time from the committed
        program table (tools/factory-banks); nothing here is written by hand. */
    struct FactoryBank
    {
        const char* fileName;
        const char* bankName;
        const unsigned char* bytes;
        int64 numBytes;

        /** The text, its bytes taken as they are. */
        String getText() const;
    };

    /** The factory banks in the order they are installed. */
    std::span<const FactoryBank> getFactoryBanks() noexcept;

    namespace FactoryBankData
    {
        // Defined by the generated source.
        extern const FactoryBank banks[];
        extern const int numBanks;
    }
}
