/*
 * Finds the well-known folders from environment variables, the password database and the XDG
 * user-dirs.dirs file, and wraps the system's file, directory and thread calls in functions that
 * mostly return errno values. Folder lookups run in two stages: getFolderEnvironment or
 * folderEnvironmentUnder gathers the raw paths into a FolderEnvironment, then findFolder or
 * findDataFolders picks from it without consulting the process's variables. replaceFileAtomically
 * is built from writeFile, syncFile and closeFile, and the XDG file is read through the same
 * descriptor functions. State kept between calls is small: the root read once, the counter for
 * temporary names, and the stream each DirectorySearch owns.
 */
#include "framework/core/Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Vantor::Platform
{
    namespace
    {
        /** Paths and names from the system are bytes, not necessarily UTF-8: they are kept exactly
            as they are (the byte-range constructor copies without normalising), or they would no
            longer name the file. */
        String fromSystemBytes (const std::string& bytes)
        {
            return String (bytes.c_str(), 0, (int64) bytes.size());
        }

        // A null path becomes "", which the system calls refuse with ENOENT, so a null argument
        // ends as an ordinary error number instead of a null pointer passed to the system.
        const char* orEmpty (const char* path) noexcept
        {
            return path != nullptr ? path : "";
        }

        bool isAbsolute (const std::string& path) noexcept
        {
            return ! path.empty() && path[0] == '/';
        }

        // Stops at one character so that the root survives: "/srv//" becomes "/srv", "/" stays
        // "/", and an empty path stays empty.
        std::string withoutTrailingSeparators (std::string path)
        {
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();

            return path;
        }

        // A folder that already ends in a slash gets no second one ("/" and "tmp" give "/tmp"); an
        // empty folder gives the bare name, which is a relative path.
        std::string joined (const std::string& folder, const char* name)
        {
            return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
        }

        /** An environment variable that holds an absolute path; empty when unset or relative (the
            XDG rules say relative values are invalid and must be ignored). */
        std::string absoluteVariable (const char* name)
        {
            const char* const value = std::getenv (name);
            return value != nullptr && value[0] == '/' ? withoutTrailingSeparators (value) : std::string();
        }

        // An absolute HOME wins; otherwise the home comes from the password entry of the real user
        // id. Empty when neither gives an absolute path.
        std::string homeOfProcess()
        {
            const std::string home = absoluteVariable ("HOME");

            if (! home.empty())
                return home;

            // sysconf answers -1 when the system names no limit, hence the fixed size for that
            // case.
            long bufferSize = sysconf (_SC_GETPW_R_SIZE_MAX);
            std::string buffer ((std::size_t) (bufferSize > 0 ? bufferSize : 16384), '\0');
            passwd entry {};
            passwd* found = nullptr;

            // getpwuid_r also returns 0 when the user has no entry and then leaves found null, so
            // both are checked. pw_dir points into buffer, so the path must be copied out before
            // the function returns.
            if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0
                 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
                return withoutTrailingSeparators (found->pw_dir);

            return {};
        }

        // Maps "nothing found" to the null String, the mark for a folder that is not available.
        String optional (const std::string& path)
        {
            return path.empty() ? String() : fromSystemBytes (path);
        }

        // Reads at most the first 65536 bytes. False when the file cannot be opened or a read
        // fails; an empty file is a success with empty content.
        bool readSmallFile (const std::string& path, std::string& content)
        {
            FileHandle handle = invalidFileHandle;

            if (openFileForReading (path.c_str(), handle) != 0)
                return false;

            // user-dirs.dirs is a few lines; anything far larger is not one.
            content.assign (65536, '\0');
            int64 bytesRead = 0;
            const int error = readFile (handle, content.data(), (int64) content.size(), bytesRead);
            closeFile (handle);
            // Cuts off the zero padding that the buffer was filled with, which would otherwise be
            // parsed as text. readFile sets bytesRead even when it fails.
            content.resize ((std::size_t) bytesRead);
            return error == 0;
        }

        /** The value of one XDG_..._DIR line of user-dirs.dirs, written in shell syntax as
            "$HOME/yyy" or "/yyy" (quoted, backslash escapes allowed). The last valid line wins,
            as it would for the shell that the file is meant for. Empty when there is none. */
        std::string userDirectoryFromFile (const std::string& content, const std::string& key, const std::string& home)
        {
            std::string result;
            std::size_t lineStart = 0;

            while (lineStart < content.size())
            {
                std::size_t lineEnd = content.find ('\n', lineStart);

                if (lineEnd == std::string::npos)
                    lineEnd = content.size();

                std::string line = content.substr (lineStart, lineEnd - lineStart);
                // Moved on before the checks below, because their continue statements would
                // otherwise repeat the same line forever.
                lineStart = lineEnd + 1;

                const std::size_t first = line.find_first_not_of (" \t");

                // The key must follow the leading blanks and be followed directly by '='. Comment
                // lines, longer names that merely begin with the key, and "KEY =" are all skipped.
                // The size check comes before the index, so a line that ends with the key is not
                // read past its end.
                if (first == std::string::npos || line.compare (first, key.size(), key) != 0
                     || line.size() <= first + key.size() || line[first + key.size()] != '=')
                    continue;

                std::string raw = line.substr (first + key.size() + 1);

                // Drops trailing blanks and the '\r' of a file with CRLF line ends, which would
                // otherwise become part of an unquoted path.
                while (! raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
                    raw.pop_back();

                std::string value;
                const bool quoted = ! raw.empty() && raw[0] == '"';
                // An unquoted value needs no closing quote, so it counts as closed from the start.
                bool closed = ! quoted;

                // Copies the value up to the closing quote; text after that quote is ignored. A
                // backslash is dropped and the character after it is taken literally, even a
                // quote: "$HOME/a\"b" in quotes yields $HOME/a"b. A backslash at the very end is
                // kept.
                for (std::size_t i = quoted ? 1 : 0; i < raw.size(); ++i)
                {
                    if (quoted && raw[i] == '"')
                    {
                        closed = true;
                        break;
                    }

                    if (raw[i] == '\\' && i + 1 < raw.size())
                        ++i;

                    value += raw[i];
                }

                // A quoted value that never closes is ignored, so the result of an earlier valid
                // line stands.
                if (! closed)
                    continue;

                // Accepts $HOME alone or followed by a slash. With home "/home/u", "$HOME/Music"
                // gives "/home/u/Music"; "$HOMEWORK/x" fails the test of character 5, is not
                // absolute either, and leaves the result alone.
                if (value.compare (0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
                {
                    if (! home.empty())
                        result = withoutTrailingSeparators (home + value.substr (5));
                }
                else if (isAbsolute (value))
                {
                    result = withoutTrailingSeparators (value);
                }
            }

            return result;
        }

        // The entry in user-dirs.dirs comes first, then fallbackName under home. An absolute entry
        // works even without a home; with neither, the result is the null String. An unreadable
        // file is treated like one without the key.
        String userDirectory (const FolderEnvironment& environment, const char* key, const char* fallbackName)
        {
            const std::string home = environment.home.toByteString();

            if (! environment.configHome.isNullOrEmpty())
            {
                std::string content;

                if (readSmallFile (joined (environment.configHome.toByteString(), "user-dirs.dirs"), content))
                {
                    const std::string folder = userDirectoryFromFile (content, key, home);

                    if (! folder.empty())
                        return fromSystemBytes (folder);
                }
            }

            return home.empty() ? String() : fromSystemBytes (joined (home, fallbackName));
        }

        String commonApplicationData (const FolderEnvironment& environment)
        {
            const std::string list = environment.dataDirs.toByteString();
            std::size_t start = 0;

            // The bound includes list.size(), so an empty list or a trailing colon gives one more,
            // empty entry, which the absolute test drops. After the last entry start is size + 1,
            // which ends the loop.
            while (start <= list.size())
            {
                std::size_t end = list.find (':', start);

                if (end == std::string::npos)
                    end = list.size();

                const std::string entry = withoutTrailingSeparators (list.substr (start, end - start));
                start = end + 1;

                // This asks the disk on each call, so the answer depends on the rights of the user
                // and may change when a directory is created or its permissions change.
                if (isAbsolute (entry) && isWritableDirectory (entry.c_str()))
                    return fromSystemBytes (entry);
            }

            return environment.dataHome;
        }

        /** The root, made absolute now, so that a later change of the current folder moves
            nothing. */
        std::string readRootVariable()
        {
            const char* const value = std::getenv (specialFolderRootVariable);

            if (value == nullptr || value[0] == 0)
                return {};

            // With the current folder "/work", the value "sandbox" becomes "/work/sandbox".
            return isAbsolute (value) ? std::string (value) : joined (getCurrentFolder().toByteString(), value);
        }

        /** Its address is inside the module that holds this code. */
        void moduleAnchor() {}

        // strerror_r comes in two forms: XSI returns an int and fills the buffer, GNU returns
        // the text (which may not be the buffer). Overloading picks whichever this C library has.
        [[maybe_unused]] const char* pickErrorText (int xsiResult, const char* buffer) noexcept
        {
            // A nonzero result means the buffer cannot be relied on; null makes getErrorText use
            // its own wording.
            return xsiResult == 0 ? buffer : nullptr;
        }

        // One C library calls just one of the two overloads, so the other would raise an
        // unused-function warning without the attribute.
        [[maybe_unused]] const char* pickErrorText (const char* gnuResult, const char*) noexcept
        {
            return gnuResult;
        }
    }

    //==============================================================================
    FolderEnvironment folderEnvironmentUnder (const String& rootText)
    {
        std::string root = rootText.toByteString();

        if (! isAbsolute (root))
            root = joined (getCurrentFolder().toByteString(), root.c_str());

        // Also removes the slash that joined adds for an empty root, which therefore stands for
        // the current folder.
        root = withoutTrailingSeparators (root);
        // The paths below start with their own slash, so the root "/" becomes empty: "/home"
        // instead of "//home".
        const std::string base = root == "/" ? std::string() : root;
        const std::string home = base + "/home";

        FolderEnvironment environment;
        environment.home = fromSystemBytes (home);
        environment.configHome = fromSystemBytes (home + "/.config");
        environment.dataHome = fromSystemBytes (home + "/.local/share");
        // Each entry needs the root of its own, because the list is later split at the colons:
        // "/r" gives "/r/usr/local/share:/r/usr/share".
        environment.dataDirs = fromSystemBytes (base + "/usr/local/share:" + base + "/usr/share");
        environment.temporary = fromSystemBytes (base + "/tmp");
        environment.programs = fromSystemBytes (base + "/opt");
        return environment;
    }

    FolderEnvironment getFolderEnvironment()
    {
        // Read once: every later lookup of the process sees the same root, even if the variable
        // changes, so folders computed at different moments always agree.
        static const std::string root = readRootVariable();

        if (! root.empty())
            return folderEnvironmentUnder (fromSystemBytes (root));

        // Without a root, the variables are read afresh on each call, so a change of HOME or an
        // XDG variable shows up in the next lookup.
        FolderEnvironment environment;
        const std::string home = homeOfProcess();
        environment.home = optional (home);

        std::string configHome = absoluteVariable ("XDG_CONFIG_HOME");
        std::string dataHome = absoluteVariable ("XDG_DATA_HOME");

        // The defaults hang on home: without one, an unset variable leaves the path empty, and
        // optional turns it into the null String below.
        if (configHome.empty() && ! home.empty())
            configHome = home + "/.config";

        if (dataHome.empty() && ! home.empty())
            dataHome = home + "/.local/share";

        environment.configHome = optional (configHome);
        environment.dataHome = optional (dataHome);

        const char* const dataDirs = std::getenv ("XDG_DATA_DIRS");
        // The list is passed on as it is, unlike the single paths; relative and empty entries are
        // dropped where it is split.
        environment.dataDirs = fromSystemBytes (dataDirs != nullptr && dataDirs[0] != 0 ? dataDirs : "/usr/local/share:/usr/share");

        const std::string temporary = absoluteVariable ("TMPDIR");
        environment.temporary = fromSystemBytes (temporary.empty() ? std::string ("/tmp") : temporary);
        environment.programs = fromSystemBytes ("/opt");
        return environment;
    }

    // The user folders and commonApplicationData look at the disk; the other cases copy a field or
    // return the null String. There is no default case, so compilers can warn when a new Folder
    // value is not handled; the return after the switch covers values outside the enumeration.
    String findFolder (Folder folder, const FolderEnvironment& environment)
    {
        switch (folder)
        {
            case Folder::home:                  return environment.home;
            case Folder::documents:             return userDirectory (environment, "XDG_DOCUMENTS_DIR", "Documents");
            case Folder::desktop:               return userDirectory (environment, "XDG_DESKTOP_DIR", "Desktop");
            case Folder::music:                 return userDirectory (environment, "XDG_MUSIC_DIR", "Music");
            case Folder::videos:                return userDirectory (environment, "XDG_VIDEOS_DIR", "Videos");
            case Folder::pictures:              return userDirectory (environment, "XDG_PICTURES_DIR", "Pictures");
            case Folder::userApplicationData:   return environment.dataHome;
            case Folder::commonApplicationData: return commonApplicationData (environment);
            case Folder::commonDocuments:       return {};
            case Folder::programs:              return environment.programs;
            case Folder::temporary:             return environment.temporary;
        }

        return {};
    }

    std::vector<String> findDataFolders (const FolderEnvironment& environment)
    {
        std::vector<std::string> folders;
        // Keeps the first of equal folders, and with it the order of importance. Entries arrive
        // already trimmed, so "/usr/share/" and "/usr/share" count as one: dataHome "/h/share"
        // with dataDirs "/usr/share/:usr:/usr/share" gives "/h/share" and "/usr/share". The
        // comparison is by text, so two links to one folder stay separate.
        const auto add = [&folders] (const std::string& folder)
        {
            if (isAbsolute (folder) && std::find (folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back (folder);
        };

        if (! environment.dataHome.isNullOrEmpty())
            add (withoutTrailingSeparators (environment.dataHome.toByteString()));

        const std::string list = environment.dataDirs.isNull() ? std::string() : environment.dataDirs.toByteString();
        std::size_t start = 0;

        while (start < list.size())
        {
            std::size_t end = list.find (':', start);

            if (end == std::string::npos)
                end = list.size();

            add (withoutTrailingSeparators (list.substr (start, end - start)));
            start = end + 1;
        }

        std::vector<String> result;
        result.reserve (folders.size());

        for (const auto& folder : folders)
            result.push_back (fromSystemBytes (folder));

        return result;
    }

    String getFolder (Folder folder)
    {
        return findFolder (folder, getFolderEnvironment());
    }

    String getCurrentFolder()
    {
        std::string buffer (1024, '\0');

        // Paths have no fixed upper length here: ERANGE means the buffer was too small, so it
        // doubles (1024, 2048, ...) until the path fits.
        for (;;)
        {
            if (getcwd (buffer.data(), buffer.size()) != nullptr)
            {
                // getcwd ends the path with a zero byte; the padding after it must go, or it would
                // become part of the String.
                buffer.resize (std::strlen (buffer.c_str()));

                // Linux answers "(unreachable)/..." for a folder outside the process's root.
                return isAbsolute (buffer) ? fromSystemBytes (buffer) : String::empty;
            }

            // Other errors would not go away with a larger buffer, for example a current folder
            // that has been deleted.
            if (errno != ERANGE)
                return String::empty;

            buffer.assign (buffer.size() * 2, '\0');
        }
    }

    String getRunningModulePath()
    {
        Dl_info info {};
        link_map* module = nullptr;

        // Asks the dynamic linker which loaded module contains the address of moduleAnchor. The
        // link map is wanted because its empty name tells the executable apart from a shared
        // library.
        if (dladdr1 (reinterpret_cast<void*> (&moduleAnchor), &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) == 0
             || module == nullptr)
            return String::empty;

        // The executable itself has no name in its link map.
        if (module->l_name == nullptr || module->l_name[0] == 0)
            return getExecutablePath();

        if (module->l_name[0] == '/')
            return fromSystemBytes (module->l_name);

        // A relative name is resolved against the current folder at the time of this call. With a
        // null second argument realpath allocates the result, which must be released with free
        // after it has been copied.
        if (char* const resolved = realpath (module->l_name, nullptr))
        {
            const String path = fromSystemBytes (resolved);
            std::free (resolved);
            return path;
        }

        return String::empty;
    }

    String getExecutablePath()
    {
        std::string buffer (1024, '\0');

        for (;;)
        {
            const ssize_t length = readlink ("/proc/self/exe", buffer.data(), buffer.size());

            if (length < 0)
                return String::empty;

            // readlink neither ends the text with a zero nor reports that it cut it, so a full
            // buffer may hold a partial path. Only a shorter length proves it complete: 1023 bytes
            // in a buffer of 1024 are accepted, 1024 lead to another try with 2048.
            if ((std::size_t) length < buffer.size())
            {
                buffer.resize ((std::size_t) length);
                return fromSystemBytes (buffer);
            }

            buffer.assign (buffer.size() * 2, '\0');
        }
    }

    //==============================================================================
    int getLastError() noexcept
    {
        return errno;
    }

    String getErrorText (int errorNumber)
    {
        char buffer[256] = {};
        // The return type of strerror_r selects the overload at compile time, so both forms of the
        // function work without a preprocessor test.
        const char* const text = pickErrorText (strerror_r (errorNumber, buffer, sizeof (buffer)), buffer);

        if (text == nullptr || text[0] == 0)
            return String ("Unknown error ") + errorNumber;

        return String (text);
    }

    Result errorResult (int errorNumber)
    {
        if (errorNumber == 0)
            return Result::success();

        return Result::failure (getErrorText (errorNumber));
    }

    //==============================================================================
    PathInfo getPathInfo (const char* path, bool followLinks) noexcept
    {
        struct stat info {};
        PathInfo result;

        // Any failure leaves the defaults, so a path that cannot be reached for lack of permission
        // looks the same as one that does not exist.
        if ((followLinks ? ::stat (orEmpty (path), &info) : ::lstat (orEmpty (path), &info)) != 0)
            return result;

        result.exists = true;
        result.isDirectory = S_ISDIR (info.st_mode);
        result.isRegularFile = S_ISREG (info.st_mode);
        // For a symbolic link described itself, st_size is the length of the path stored in it.
        result.size = result.isDirectory ? 0 : (int64) info.st_size;
        return result;
    }

    // Creating an entry needs both the write and the search permission on a directory. The answer
    // holds for the moment only: a later creation can still fail and must be checked.
    bool isWritableDirectory (const char* path) noexcept
    {
        return getPathInfo (path).isDirectory && ::access (orEmpty (path), W_OK | X_OK) == 0;
    }

    // Creates one level: an absent parent gives ENOENT, an existing entry EEXIST. The umask of the
    // process takes bits away from 0777.
    int createDirectory (const char* path) noexcept
    {
        return ::mkdir (orEmpty (path), 0777) == 0 ? 0 : errno;
    }

    // Removes a symbolic link itself, not the file it names.
    int deleteFile (const char* path) noexcept
    {
        return ::unlink (orEmpty (path)) == 0 ? 0 : errno;
    }

    // The directory must be empty; its content is not removed.
    int deleteDirectory (const char* path) noexcept
    {
        return ::rmdir (orEmpty (path)) == 0 ? 0 : errno;
    }

    // An existing file named to is replaced without a question; renamePathWithoutReplacing is the
    // variant that refuses. A move to another file system fails with EXDEV.
    int renamePath (const char* from, const char* to) noexcept
    {
        return ::rename (orEmpty (from), orEmpty (to)) == 0 ? 0 : errno;
    }

    int renamePathWithoutReplacing (const char* from, const char* to) noexcept
    {
        from = orEmpty (from);
        to = orEmpty (to);

        // The system checks the name and moves in a single step. A separate test for existence
        // would leave a gap in which another process could create the name.
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return 0;

        const int error = errno;

        // Older kernels and some file systems do not know the flag: a new hard link refuses an
        // existing name just as well, and the old name goes once the new one is in place.
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            return error;

        // An existing target ends here with EEXIST. Linux also refuses hard links to folders, so
        // on this path moving a folder returns an error.
        if (::link (from, to) != 0)
            return errno;

        ::unlink (from);
        return 0;
    }

    int replaceFileAtomically (const char* path, const void* data, int64 numBytes) noexcept
    {
        // Null data is accepted with zero bytes, which leaves an empty file.
        if (numBytes < 0 || (data == nullptr && numBytes > 0))
            return EINVAL;

        // Building the strings may throw, and an exception leaving a noexcept function would end
        // the process.
        try
        {
            std::string target = orEmpty (path);
            struct stat info {};

            if (::lstat (target.c_str(), &info) == 0 && S_ISLNK (info.st_mode))
            {
                // Continues with the file behind the link, because a rename onto the link's own
                // name would replace the link.
                if (char* const resolved = realpath (target.c_str(), nullptr))
                {
                    target = resolved;
                    std::free (resolved);
                }
            }

            // Splits "/a/b.txt" into folder "/a", prefix "/a/" and name "b.txt". For "/b.txt" the
            // folder is "/", and for a bare "b.txt" it is "." with an empty prefix.
            const std::size_t slash = target.rfind ('/');
            const std::string folder = slash == std::string::npos ? std::string (".") : target.substr (0, slash == 0 ? 1 : slash);
            const std::string prefix = slash == std::string::npos ? std::string() : target.substr (0, slash + 1);
            const std::string name = slash == std::string::npos ? target : target.substr (slash + 1);

            // An empty path or one that ends in a slash names no file to replace.
            if (name.empty())
                return ENOENT;

            // A hidden sibling with a name of its own: same folder, so the rename cannot cross file
            // systems; O_EXCL, so a stale or foreign file of that name is never written into.
            static std::atomic<uint32> counter { 0 };
            std::string temporary;
            FileHandle handle = invalidFileHandle;
            int error = 0;

            // Each attempt draws a new number from the shared counter, so threads never try the
            // same name at once. Only EEXIST is worth another attempt; other errors end the loop.
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                // In process 42, "/a/b.txt" first becomes "/a/.b.txt.tmp42-0". Cutting the name to
                // 200 bytes leaves room for the additions within the 255 bytes that common file
                // systems allow for one name.
                temporary = prefix + "." + name.substr (0, 200) + ".tmp" + std::to_string ((long) getpid())
                          + "-" + std::to_string (counter.fetch_add (1));
                handle = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                error = handle >= 0 ? 0 : errno;

                if (error != EEXIST)
                    break;
            }

            if (handle < 0)
                return error;

            // fchmod is not subject to the umask, unlike the mode given to open, so the old
            // permissions carry over exactly. A target that does not exist yet gets 0666 less the
            // umask.
            if (::stat (target.c_str(), &info) == 0 && S_ISREG (info.st_mode))
                ::fchmod (handle, info.st_mode & 07777);

            int64 written = 0;
            error = writeFile (handle, data, numBytes, written);

            // The data must be on the disk before the rename; otherwise a crash could leave the
            // target's name on a file whose content never arrived.
            if (error == 0)
                error = syncFile (handle);

            // Closed after a failure too, so that the descriptor does not leak. The first error is
            // the one reported, and a failed close stops the rename because some file systems
            // report write errors only then.
            const int closeError = closeFile (handle);

            if (error == 0)
                error = closeError;

            if (error == 0 && ::rename (temporary.c_str(), target.c_str()) != 0)
                error = errno;

            // The target is untouched on this path. The error is already stored, so the unlink may
            // change errno without harm to the answer.
            if (error != 0)
            {
                ::unlink (temporary.c_str());
                return error;
            }

            // The rename is an entry of the folder: it reaches the disk with the folder.
            const int folderHandle = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

            // The target already has its new content here, so a failure to open or flush the
            // folder does not change the result.
            if (folderHandle >= 0)
            {
                ::fsync (folderHandle);
                ::close (folderHandle);
            }

            return 0;
        }
        catch (...)
        {
            // The strings are all built before the new file is open, so an exception leaves no
            // file or descriptor behind.
            return ENOMEM;
        }
    }

    //==============================================================================
    int openFileForWriting (const char* path, FileHandle& handle) noexcept
    {
        // Without O_TRUNC the old content stays and the position is 0, so writing overwrites from
        // the start and any longer old tail remains unless the caller truncates. O_CLOEXEC keeps
        // the descriptor from programs started with exec.
        handle = ::open (orEmpty (path), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        return handle >= 0 ? 0 : errno;
    }

    int openFileForReading (const char* path, FileHandle& handle) noexcept
    {
        handle = ::open (orEmpty (path), O_RDONLY | O_CLOEXEC);

        if (handle < 0)
            return errno;

        // Linux opens directories for reading; their reads fail later, so refuse them here.
        struct stat info {};

        if (::fstat (handle, &info) != 0 || S_ISDIR (info.st_mode))
        {
            // If fstat failed, info is still zeroed and not a directory, so errno is the answer.
            // It is saved before close, which may change it.
            const int error = S_ISDIR (info.st_mode) ? EISDIR : errno;
            ::close (handle);
            handle = invalidFileHandle;
            return error;
        }

        ::posix_fadvise (handle, 0, 0, POSIX_FADV_SEQUENTIAL);
        return 0;
    }

    int closeFile (FileHandle handle) noexcept
    {
        // Not retried on EINTR: Linux has released the descriptor by then.
        return ::close (handle) == 0 ? 0 : errno;
    }

    // The system may take fewer bytes than offered, so the loop goes on from where it stopped.
    // After an error bytesWritten still counts what went out; zero or negative numBytes writes
    // nothing and succeeds.
    int writeFile (FileHandle handle, const void* data, int64 numBytes, int64& bytesWritten) noexcept
    {
        bytesWritten = 0;
        const char* p = static_cast<const char*> (data);

        while (bytesWritten < numBytes)
        {
            // Linux moves a little under 2 GiB per call at most, so larger requests go in pieces
            // of up to 1 GiB: 3 GiB take at least three calls.
            const std::size_t chunk = (std::size_t) std::min<int64> (numBytes - bytesWritten, (int64) 1 << 30);
            const ssize_t count = ::write (handle, p + bytesWritten, chunk);

            if (count < 0)
            {
                // A signal arrived before anything was written; the same piece is tried again.
                if (errno == EINTR)
                    continue;

                return errno;
            }

            // No progress and no error would make the loop spin forever, so it is reported as an
            // I/O error.
            if (count == 0)
                return EIO;

            bytesWritten += count;
        }

        return 0;
    }

    int readFile (FileHandle handle, void* buffer, int64 numBytes, int64& bytesRead) noexcept
    {
        bytesRead = 0;
        char* p = static_cast<char*> (buffer);

        while (bytesRead < numBytes)
        {
            const std::size_t chunk = (std::size_t) std::min<int64> (numBytes - bytesRead, (int64) 1 << 30);
            const ssize_t count = ::read (handle, p + bytesRead, chunk);

            if (count < 0)
            {
                if (errno == EINTR)
                    continue;

                return errno;
            }

            // The end of the file is a success, so callers must compare bytesRead with numBytes. A
            // 100-byte file asked for 65536 bytes gives 100, then 0, and returns 0 with bytesRead
            // at 100.
            if (count == 0)
                break;

            bytesRead += count;
        }

        return 0;
    }

    int seekFile (FileHandle handle, int64 offset, SeekOrigin origin, int64& newPosition) noexcept
    {
        const int whence = origin == SeekOrigin::start ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
        const off_t result = ::lseek (handle, (off_t) offset, whence);

        // newPosition is left alone on failure. A position past the end is allowed; the file grows
        // only when something is written there.
        if (result < 0)
            return errno;

        newPosition = (int64) result;
        return 0;
    }

    // A length beyond the end extends the file with zeros. The handle's position does not move, so
    // after shortening it may lie past the end.
    int truncateFile (FileHandle handle, int64 length) noexcept
    {
        while (::ftruncate (handle, (off_t) length) != 0)
            if (errno != EINTR)
                return errno;

        return 0;
    }

    int syncFile (FileHandle handle) noexcept
    {
        return ::fsync (handle) == 0 ? 0 : errno;
    }

    // Asks the open descriptor, not a path, so it still works after the file was renamed. size is
    // left alone on failure.
    int getFileSize (FileHandle handle, int64& size) noexcept
    {
        struct stat info {};

        if (::fstat (handle, &info) != 0)
            return errno;

        size = (int64) info.st_size;
        return 0;
    }

    //==============================================================================
    DirectorySearch::~DirectorySearch()
    {
        close();
    }

    // A failed open leaves stream null, so next simply returns false afterwards.
    int DirectorySearch::open (const char* path) noexcept
    {
        close();
        stream = ::opendir (orEmpty (path));
        return stream != nullptr ? 0 : errno;
    }

    bool DirectorySearch::next (String& name)
    {
        if (stream == nullptr)
            return false;

        const dirent* const entry = ::readdir (static_cast<DIR*> (stream));

        // readdir gives null both at the end and on an error, and either one ends the listing. The
        // stream stays open until close, another open or the destructor.
        if (entry == nullptr)
            return false;

        // The entry belongs to the stream and may be overwritten by the next readdir, so the name
        // is copied out at once.
        name = fromSystemBytes (entry->d_name);
        return true;
    }

    void DirectorySearch::close() noexcept
    {
        if (stream != nullptr)
            ::closedir (static_cast<DIR*> (stream));

        // Makes a second close harmless, such as the destructor's after an explicit one; closing a
        // stream twice is undefined.
        stream = nullptr;
    }

    //==============================================================================
    void yieldThread() noexcept
    {
        // Returns at once when no other thread is ready to run, so a loop around it still uses the
        // processor.
        sched_yield();
    }

    int getProcessId() noexcept
    {
        return static_cast<int> (::getpid());
    }
}
