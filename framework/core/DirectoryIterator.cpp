/*
 * Lists a folder by reading one entry ahead: the constructor opens the search and fetches the
 * first name, and next() hands out the stored path before fetching another.
 */
#include "framework/core/DirectoryIterator.h"

namespace Vantor
{
    DirectoryIterator::DirectoryIterator (const File& file)
        : directory (file.isDirectory() ? file : file.getParentDirectory())
    {
        const String& path = directory.getFullPathName();

        // A path that is no folder and has no parent would otherwise list the root.
        if (path.isNullOrEmpty())
            return;

        base = path.endsWithChar ('/') ? path : path + "/";

        if (search.open (path.toUTF8()) == 0)
            advance();
    }

    void DirectoryIterator::advance()
    {
        String name;
        pending = search.next (name);

        if (pending)
            currentPath = base.concatenate (name);
        else
            search.close();
    }

    File DirectoryIterator::next()
    {
        if (! pending)
            return File();

        // Built before advance(), which overwrites currentPath with the following entry.
        const File result (currentPath);
        advance();
        return result;
    }
}
