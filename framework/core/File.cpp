/*
 * Turns text into normalised paths, takes those paths apart, and creates, replaces or deletes what
 * they name through the platform layer. Text from callers passes through placeholder expansion and
 * then normalise, while paths obtained from the system skip the expansion. Relative text is joined
 * to the current folder by getChildFile, which builds a File and so enters normalise a second
 * time; that ends because the joined path is absolute. Creating a file or folder first creates the
 * missing folders above it, by recursion.
 */
#include "framework/core/File.h"

#include "framework/core/FileOutputStream.h"
#include "framework/core/HeapBlock.h"
#include "framework/core/MemoryOutputStream.h"
#include "framework/core/Platform.h"

#include <cerrno>
#include <iterator>

namespace Vantor
{
    namespace
    {
        // Function-local, so they exist whenever a path operation runs, static initialisers included.
        const String& slash()       { static const String text ("/");  return text; }
        const String& backslash()   { static const String text ("\\"); return text; }
        const String& dot()         { static const String text (".");  return text; }
        const String& closingBrace(){ static const String text ("}");  return text; }
        const String& placeholderStart() { static const String text ("${"); return text; }

        /** The last separator, '/' or '\': names written by Windows builds still split. */
        int64 lastSeparator (const String& path)
        {
            // Either search gives -1 when its separator is absent, so the larger value is the last
            // separator of both kinds, or -1 when there is none.
            const int64 a = path.lastIndexOf (slash());
            const int64 b = path.lastIndexOf (backslash());
            return a > b ? a : b;
        }

        String withoutTrailingSeparators (String text)
        {
            // The length test keeps the root: "/a//" becomes "/a", but "/" stays as it is.
            while (text.length() > 1 && text.endsWithChar ('/'))
                text = text.substring (0, text.length() - 1);

            return text;
        }

        /** Makes the folder holding file, and the folders above it; fails for a root, whose
            parent is itself. */
        Result createParentDirectoryOf (const File& file)
        {
            const File parent = file.getParentDirectory();

            // This comparison ends the upward recursion with createDirectory. It holds for the
            // root and also for an empty path, whose parent is empty again.
            if (parent == file)
                return Result::failure ("Cannot create parent directory");

            return parent.createDirectory();
        }

        /** Placeholders by code; code 8 (the shared documents folder) has none. */
        constexpr const char* placeholders[] =
        {
            "${home}", "${documents}", "${desktop}", "${music}", "${videos}", "${pictures}",
            "${user_application_data}", "${common_application_data}", nullptr, "${programs}",
            "${temp}", "${current_executable_file}", "${current_application_file}",
            "${current_working_directory}", "${invoked_executable_file}", "${host_application_path}"
        };

        // Indexed by location code 0 to 9, so the order must match the placeholders above. Code 8
        // has an entry here and can be asked for by number, although no placeholder leads to it.
        constexpr Platform::Folder foldersOfCodes[] =
        {
            Platform::Folder::home, Platform::Folder::documents, Platform::Folder::desktop,
            Platform::Folder::music, Platform::Folder::videos, Platform::Folder::pictures,
            Platform::Folder::userApplicationData, Platform::Folder::commonApplicationData,
            Platform::Folder::commonDocuments, Platform::Folder::programs
        };
    }

    const String File::separator = String::fromCodePoint ('/');
    // constinit makes the compiler insist that this is initialised before any run-time
    // initialiser, so static objects elsewhere can already use it.
    constinit const String File::nullPath {};

    //==============================================================================
    File::File (const String& text)
    {
        const String expanded = expandPlaceholder (text);

        // A placeholder that names no folder leaves no path at all, never a guessed one.
        if (! (expanded.isNull() && ! text.isNull()))
            path = normalise (expanded);
    }

    File::File (const char* text)
        : File (String (text))
    {
    }

    File File::fromSystemPath (const String& text)
    {
        // Expansion is skipped because the system's text is literal: a name that happens to
        // contain "${" must not be replaced.
        return File (normalise (text), Normalised {});
    }

    String File::normalise (const String& text)
    {
        // Null and empty text both become the empty path here; callers that need to keep null must
        // test for it first.
        if (text.isNullOrEmpty())
            return String::empty;

        String result = text;

        if (! isAbsolutePath (result))
        {
            // Without a current folder the text stays relative: the system then resolves it
            // against whatever the process has, which is all it could mean.
            const File current = getCurrentWorkingDirectory();

            // The current folder is absolute or empty. When it is absolute, the joined path starts
            // with '/', so the nested normalise does not ask for the current folder again. Leading
            // "./" and "../" parts are resolved by getChildFile on the way.
            if (! current.path.isEmpty())
                result = current.getChildFile (result).path;
        }

        return withoutTrailingSeparators (result);
    }

    bool File::isAbsolutePath (const String& text)
    {
        return text.startsWithChar ('/');
    }

    String File::expandPlaceholder (const String& text)
    {
        // Only a placeholder at the very start is expanded; one further along stays as plain text.
        if (! text.matchesAt (placeholderStart(), 0))
            return text;

        const int64 end = text.indexOf (closingBrace());

        if (end < 0)
            return text;

        // For "${home}/x" the brace is at index 6, so "${home}" is looked up and "/x" is left as
        // the rest. An unknown name parses to -1, for which getSpecialLocation returns a File
        // without a path, and the result is null.
        const String base = getSpecialLocation (parseSpecialLocation (text.substring (0, end + 1))).path;

        if (base.isNullOrEmpty())
            return String::null;

        String rest = text.substring (end + 1);

        // Avoids a doubled separator when the base is the root: "/" and "/x" give "/x".
        if (base.endsWithChar ('/') && rest.startsWithChar ('/'))
            rest = rest.substring (1);

        return base.concatenate (rest);
    }

    int File::parseSpecialLocation (const String& text)
    {
        // The name must match exactly, with its "${" and "}". The null entry is passed over before
        // a String is made from it.
        for (int code = 0; code < (int) std::size (placeholders); ++code)
            if (placeholders[code] != nullptr && text == String (placeholders[code]))
                return code;

        return -1;
    }

    File File::getSpecialLocation (int code)
    {
        // The unsigned cast turns a negative code into a large number, so one comparison rejects
        // both -1 and codes above 15.
        if ((unsigned int) code > 15u)
            return File();

        switch (code)
        {
            case tempDirectory:             return fromSystemPath (Platform::getFolder (Platform::Folder::temporary));
            case currentWorkingDirectory:   return getCurrentWorkingDirectory();
            // Inside a plug-in every one of these names the host's executable, never our library.
            case currentExecutableFile:
            case currentApplicationFile:
            case invokedExecutableFile:
            case hostApplicationPath:       return fromSystemPath (Platform::getExecutablePath());
            default:                        break;
        }

        // The table has ten entries, so codes 10 to 15 must have been taken by the switch before
        // this index.
        const String folder = Platform::getFolder (foldersOfCodes[code]);
        // Null is tested here because normalise would turn it into the empty path.
        return folder.isNull() ? File() : fromSystemPath (folder);
    }

    File File::getCurrentWorkingDirectory()
    {
        // Always absolute or empty, so normalising it never asks for the current folder again.
        return fromSystemPath (Platform::getCurrentFolder());
    }

    //==============================================================================
    bool File::exists() const
    {
        return Platform::getPathInfo (path.toUTF8()).exists;
    }

    bool File::existsAsFile() const
    {
        const Platform::PathInfo info = Platform::getPathInfo (path.toUTF8());
        return info.exists && ! info.isDirectory;
    }

    bool File::isDirectory() const
    {
        return Platform::getPathInfo (path.toUTF8()).isDirectory;
    }

    int64 File::getSize() const
    {
        return Platform::getPathInfo (path.toUTF8()).size;
    }

    String File::getFileName (bool withExtension) const
    {
        if (path.isNull())
            return String ("<null>");

        const int64 start = lastSeparator (path) + 1;

        if (! withExtension)
        {
            const int64 lastDot = path.lastIndexOf (dot());

            // The dot must come after the first character of the name. "/a/b.tar.gz" gives
            // "b.tar", "/a/.profile" keeps its whole name, and the dot in "/v1.2/notes" is ignored
            // because it belongs to a folder.
            if (start < lastDot)
                return path.substring (start, lastDot);
        }

        return path.substring (start);
    }

    String File::getFileExtension (bool withDot) const
    {
        const int64 lastDot = path.lastIndexOf (dot());

        // A dot in a folder name does not count. A leading dot does, unlike in getFileName:
        // "/a/.profile" has the extension "profile". Without a dot the index is -1 and the result
        // is empty.
        if (lastSeparator (path) < lastDot)
            return path.substring (withDot ? lastDot : lastDot + 1);

        return String::empty;
    }

    File File::getParentDirectory() const
    {
        const int64 index = lastSeparator (path);

        // Normalising again strips separators left by a doubled one: "/a//b" is cut to "/a/" and
        // then becomes "/a".
        if (index > 0)
            return fromSystemPath (path.substring (0, index));

        // The only separator is the leading one, so the parent is the root. The root itself also
        // arrives here and gets itself back, which createParentDirectoryOf relies on.
        if (index == 0)
            return File (slash(), Normalised {});

        // Without a separator there is nothing to cut, so the path itself is normalised again; an
        // empty path stays empty.
        return fromSystemPath (path);
    }

    File File::getChildFile (const String& relativePath) const
    {
        // An absolute argument replaces this folder altogether.
        if (isAbsolutePath (relativePath))
            return File (relativePath);

        // No folder, no child: building on nothing would name a place under the root.
        if (path.isNullOrEmpty())
            return File();

        String folder = path;
        String rest = relativePath.isNull() ? String::empty : relativePath;

        const auto isSeparatorAt = [&rest] (int64 index)
        {
            return rest.matchesAt (slash(), index) || rest.matchesAt (backslash(), index);
        };

        // Only leading "./" and "../" parts are resolved; dots after the first ordinary name stay
        // in the path. From "/a/b/c", "../../x" shortens the folder to "/a/b" and then "/a", and
        // gives "/a/x". A name such as ".hidden" ends the loop.
        while (rest.startsWithChar ('.'))
        {
            if (rest.length() >= 2 && isSeparatorAt (1))
            {
                rest = rest.substring (2);
            }
            else if (rest.length() >= 2 && rest.matchesAt (dot(), 1) && (rest.length() == 2 || isSeparatorAt (2)))
            {
                const int64 index = lastSeparator (folder);

                // Going up from "/a" leaves an empty folder, and the final join restores its
                // slash. Further ".." parts find no separator and change nothing, so the path
                // cannot climb above the root.
                if (index >= 0)
                    folder = folder.substring (0, index);

                // A bare ".." has only two characters to drop; otherwise the separator after it
                // goes too.
                rest = rest.substring (rest.length() == 2 ? 2 : 3);
            }
            else
            {
                break;
            }
        }

        // The root already ends in '/', so it is joined without adding another.
        return File (folder.endsWithChar ('/') ? folder.concatenate (rest) : folder + "/" + rest);
    }

    bool File::operator== (const File& other) const noexcept
    {
        // Compares the path text only, so two different routes to one file, through a link for
        // example, are not equal.
        return path == other.path;
    }

    //==============================================================================
    Result File::create() const
    {
        if (path.isNull())
            return Result::failure (noPathMessage);

        if (exists())
            return Result (true, "File already exists");

        const Result parentResult = createParentDirectoryOf (*this);

        if (! parentResult.ok)
            return parentResult;

        // The stream creates the file; closing it here also reports a failure of the close.
        FileOutputStream stream (*this, 8);
        stream.close();
        return stream.status;
    }

    Result File::createDirectory() const
    {
        if (path.isNull())
            return Result::failure (noPathMessage);

        if (isDirectory())
            return Result (true, "Directory already exists");

        // Each call handles its parent first, until a folder that exists is met. With only "/a"
        // present, asking for "/a/b/c" makes "/a/b" and then "/a/b/c". A failure above is returned
        // without trying the folders below; those already made stay.
        const Result parentResult = createParentDirectoryOf (*this);

        if (! parentResult.ok)
            return parentResult;

        return makeDirectory (withoutTrailingSeparators (path));
    }

    Result File::makeDirectory (const String& text)
    {
        if (text.isNull())
            return Result::failure (noPathMessage);

        // An absolute path is used as given; only relative text needs the current folder.
        const String folder = isAbsolutePath (text) ? text : normalise (text);
        const int error = Platform::createDirectory (folder.toUTF8());

        // Made by someone else in the meantime (another plug-in instance): it is there, as asked.
        if (error == EEXIST && Platform::getPathInfo (folder.toUTF8()).isDirectory)
            return Result (true, "Directory already exists");

        return Platform::errorResult (error);
    }

    Result File::deleteFile() const
    {
        // The link itself, not what it points at: a dangling link can be removed, and a link to
        // a folder is unlinked rather than the folder emptied.
        const Platform::PathInfo info = Platform::getPathInfo (path.toUTF8(), false);

        if (! info.exists)
            return Result::success();

        const int error = info.isDirectory ? Platform::deleteDirectory (path.toUTF8())
                                           : Platform::deleteFile (path.toUTF8());

        // ENOENT means the entry vanished after the check above; it is gone, as asked, so this
        // counts as success.
        return Platform::errorResult (error == ENOENT ? 0 : error);
    }

    Result File::replaceWithData (const void* data, int64 numBytes) const
    {
        if (path.isNull())
            return Result::failure (noPathMessage);

        return Platform::errorResult (Platform::replaceFileAtomically (path.toUTF8(), data, numBytes));
    }

    Result File::replaceWithText (const String& text) const
    {
        HeapBlock<unsigned char, StandardAllocator> bytes;
        MemoryOutputStream stream (bytes);
        stream.writeText (text, false, false);
        // The pointer is fetched after the text is written, since growing the block can move it.
        // The length comes from the stream's position, not from the size of the block.
        return replaceWithData (bytes.getData(), stream.getPosition());
    }
}
