#pragma once

#include "framework/core/Relocatable.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"

#include <type_traits>

namespace Vantor
{
    /** A path of the file system: one String holding an absolute path with '/' separators.

        Built from any path text: a leading placeholder "${name}" stands for a special folder and
        is replaced by its path, a relative text is taken against the current folder, and trailing
        separators are dropped ("/" alone stays). Backslashes are ordinary name characters on
        POSIX and are kept, but taking a path apart (file name, extension, parent, "..") also
        splits at them, so names stored by Windows builds ("C:\IRs\05 IR.wav") still give their
        file name.

        The path may also be the null String (distinct from the empty text): the File of a
        special folder that is unknown or unavailable, and the end of a directory listing. Queries
        treat it as the empty path, except getFileName, which gives "<null>"; creating it fails
        with noPathMessage.

        Paths compare as the file system does: byte for byte (case matters on Linux).

        A File is an immutable value, copied by sharing its String, so it may be moved by its
        bytes (IsRelocatable) and its all-zero bytes are the null path. Nothing here may be called
        from the audio thread. */
    class File
    {
    public:
        /** Special folder codes of getSpecialLocation. */
        enum SpecialLocation
        {
            userHomeDirectory = 0,
            userDocumentsDirectory = 1,
            userDesktopDirectory = 2,
            userMusicDirectory = 3,
            userMoviesDirectory = 4,
            userPicturesDirectory = 5,
            userApplicationDataDirectory = 6,
            commonApplicationDataDirectory = 7,
            commonDocumentsDirectory = 8,
            globalApplicationsDirectory = 9,
            tempDirectory = 10,
            currentExecutableFile = 11,
            currentApplicationFile = 12,
            currentWorkingDirectory = 13,
            invokedExecutableFile = 14,
            hostApplicationPath = 15
        };

        /** The null path. */
        File() noexcept = default;

        /** expandPlaceholder, then normalise. */
        explicit File (const String& text);
        explicit File (const char* text);

        File (const File&) = default;
        File (File&&) noexcept = default;
        File& operator= (const File&) = default;
        File& operator= (File&&) noexcept = default;

        /** The path text (what messages quote and what the system is given). */
        const String& getFullPathName() const noexcept { return path; }

        //==============================================================================
        /** The folder or file of a code, normalised; the null path for a code outside 0 to 15
            (also a negative one) and when the folder is not available. For the temporary folder,
            the current folder and the module paths (10 to 15) an unavailable answer is the empty
            path. */
        static File getSpecialLocation (int code);

        /** The code whose placeholder ("${documents}"...) equals the text byte for byte, else -1. */
        static int parseSpecialLocation (const String& text);

        /** The process's current folder; the empty path when it cannot be had. */
        static File getCurrentWorkingDirectory();

        /** Whether the text is an absolute path: it starts with '/'. */
        static bool isAbsolutePath (const String& text);

        /** The text with a leading "${name}" replaced by that special folder's path. A text that
            does not begin with "${" or has no '}' comes back unchanged. An unknown name, or a
            folder that is not available, gives the null String: never a path built on "<null>"
            or on nothing, which would name a wrong place. */
        static String expandPlaceholder (const String& text);

        /** The empty text for null or empty text; a relative text taken against the current
            folder (kept relative when the current folder cannot be had); trailing '/' dropped
            except for "/" alone. */
        static String normalise (const String& text);

        /** The framework's separator, "/". Made during static initialisation: code that runs
            before it (other static initialisers) uses the literal. */
        static const String separator;

        /** The null String, the path of the null File. */
        static const String nullPath;

        /** What creating or opening the null path reports. */
        static constexpr const char* noPathMessage = "No path: unknown or unavailable special folder";

        /** Both texts lower-cased and compared (String::equalsIgnoreCase); false when either is
            null. The comparison of bank and program names. */
        static bool equalsIgnoreCase (const String& a, const String& b) noexcept { return a.equalsIgnoreCase (b); }

        //==============================================================================
        bool exists() const;
        bool existsAsFile() const;
        bool isDirectory() const;

        /** Size in bytes of a file (followed through links); 0 for directories and when the path
            does not exist. */
        int64 getSize() const;

        /** The last path component, with or without its extension; "<null>" for the null path. */
        String getFileName (bool withExtension = true) const;

        /** The extension of the last component, with or without its dot; empty when it has none
            (a dot in a folder name is no extension). */
        String getFileExtension (bool withDot = true) const;

        /** The path before the last separator; "/" for a child of the root; the file itself when
            the path has no separator (so the root and the empty path are their own parents). */
        File getParentDirectory() const;

        /** The File of relativePath taken from this folder. An absolute relativePath stands for
            itself. Leading "./" is dropped and each leading "../" climbs one level ("." and ".."
            followed by '\' as well); a name such as ".hidden" stays whole. */
        File getChildFile (const String& relativePath) const;

        /** Both paths not null and byte for byte equal. */
        bool operator== (const File& other) const noexcept;
        bool operator!= (const File& other) const noexcept { return ! operator== (other); }

        //==============================================================================
        /** Creates an empty file and its missing parent folders. ok with "File already exists"
            when the path exists (as anything); "Cannot create parent directory" when the path is
            its own parent; a parent's failure is passed on; else the opening stream's status. */
        Result create() const;

        /** Creates the folder and its missing parents. ok with "Directory already exists" when it
            is one; "Cannot create parent directory" when the path is its own parent; a parent's
            failure is passed on; else the system's answer. */
        Result createDirectory() const;

        /** Creates one folder (its parent must exist); a relative text is normalised first. */
        static Result makeDirectory (const String& text);

        /** Deletes the file, or the folder when the path is an (empty) directory; a symbolic link
            is removed itself. ok "OK" when the path does not exist or was removed, else the
            system's message. */
        Result deleteFile() const;

        /** Replaces the file's content in one step (see Platform::replaceFileAtomically): on any
            failure the old content stays whole and the failure is returned. The folder must
            exist. */
        Result replaceWithData (const void* data, int64 numBytes) const;

        /** replaceWithData of the bytes OutputStream::writeText would write: the text's UTF-8
            bytes with each line feed not preceded by a carriage return written as CR LF. */
        Result replaceWithText (const String& text) const;

        /** Orders folders before files, then names ignoring case; defined with array sorting. */
        class CaseInsensitiveTypeAndNameComparator;

    private:
        String path;

        struct Normalised {};
        File (const String& normalisedText, Normalised) : path (normalisedText) {}

        /** A path from the system: normalised, but never expanded. */
        static File fromSystemPath (const String& text);
    };

    template <> struct IsRelocatable<File> : std::true_type {};

    static_assert (sizeof (File) == sizeof (String), "File must stay one String");
}

// Sorting is part of Array<File>: every file that can instantiate Array<File> must see it.
#include "framework/core/ArraySorting.h"
