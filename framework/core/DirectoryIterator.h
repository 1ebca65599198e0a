#pragma once

#include "framework/core/File.h"
#include "framework/core/Platform.h"
#include "framework/core/String.h"
#include "framework/core/Uncopyable.h"

namespace Vantor
{
    /** Lists the entries of one folder (not of its subfolders) in the order the system gives
        them. Nothing is skipped: "." and "..", hidden entries and folders come like any other
        entry, so callers filter (by extension, for example). */
    class DirectoryIterator : public Uncopyable
    {
    public:
        /** Lists file when it is a folder, else its parent folder. A folder that cannot be listed
            (and the null or empty path) gives no entries. */
        explicit DirectoryIterator (const File& file);

        bool hasNext() const noexcept { return pending; }

        /** The pending entry, then moves on; the null path once the listing is over. */
        File next();

    private:
        File directory;
        Platform::DirectorySearch search;
        String base;
        String currentPath;
        bool pending = false;

        void advance();
    };
}
