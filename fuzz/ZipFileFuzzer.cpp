// libFuzzer target for the zip reader: every input is taken as an archive held in memory. Beyond
// the sanitizers' own checks, the listing must be consistent (each entry owned by the archive,
// found again by its name, its index a member of the directory), and every extraction must either
// fail with "KO" leaving the stream untouched, or give exactly the declared number of bytes with
// the declared CRC-32. Allocations are capped by the runner (-malloc_limit_mb), so a declared size
// that makes the reader allocate beyond what the input can hold is reported as a crash.

#include "framework/core/MemoryOutputStream.h"
#include "framework/core/ZipFile.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace Vantor;

namespace
{
    void require (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    bool isKO (const Result& result)
    {
        return ! result.ok && result.code == 0 && std::strcmp (result.message.toUTF8(), "KO") == 0;
    }

    void checkExtraction (ZipFile& zip, int index, const ZipFile::Entry* entry)
    {
        HeapBlock<unsigned char, StandardAllocator> block;
        MemoryOutputStream out (block);
        const Result result = zip.extract (index, out);

        if (entry == nullptr || ! result.ok)
        {
            require (entry != nullptr || isKO (result));
            require (result.ok || isKO (result));
            require (block.getAllocated() == 0 && out.getPosition() == 0);
            return;
        }

        require ((uint64) block.getAllocated() == entry->uncompressedSize);

        // Touch every byte through the checksum, so AddressSanitizer checks the block's extent.
        const uLong crc = crc32 (0L, block.getData(), (uInt) block.getAllocated());
        require (crc == entry->crc);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    ZipFile zip (reinterpret_cast<const char*> (data), size);
    const int count = zip.getNumEntries();

    require (count >= 0 && count <= 0xFFFF);

    for (int i = 0; i < count; ++i)
    {
        ZipFile::Entry* entry = zip.getEntry (i);
        require (entry != nullptr && entry->owner == &zip);
        require (entry->index >= 0 && entry->index <= 0xFFFF);
        require (entry->name.getNumBytes() <= 259 && entry->comment.getNumBytes() <= 255);

        // The lookup gives the first entry of that name, which may come earlier in the list.
        ZipFile::Entry* found = zip.getEntry (entry->name);
        require (found == ZipFile::noEntry ? entry->name.isNull() : found->name == entry->name);

        checkExtraction (zip, entry->index, entry);
    }

    checkExtraction (zip, -1, nullptr);
    checkExtraction (zip, count, nullptr);
    require (zip.getEntry (String()) == ZipFile::noEntry);
    return 0;
}
