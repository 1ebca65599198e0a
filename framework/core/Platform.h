#pragma once

#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Uncopyable.h"

#include <vector>

/** The few operating-system services the framework needs for files, folders and threads.

    Everything here speaks UTF-8 paths (the bytes of a String, passed to the system as they are)
    and reports failures as the system's error numbers (0 for success), taken right after the
    failing call so that later calls cannot overwrite them. Nothing here may be called from the
    audio thread. */
namespace Vantor::Platform
{
    //==============================================================================
    /** The user's and the system's well-known folders. */
    enum class Folder
    {
        home,
        documents,
        desktop,
        music,
        videos,
        pictures,
        userApplicationData,
        commonApplicationData,
        commonDocuments,
        programs,
        temporary
    };

    /** Where the well-known folders are looked up: the values of the environment that decide
        them, each an absolute path (or a list of them), or null when not available. */
    struct FolderEnvironment
    {
        String home;            // $HOME, else the password database
        String configHome;      // $XDG_CONFIG_HOME, else home/.config (holds user-dirs.dirs)
        String dataHome;        // $XDG_DATA_HOME, else home/.local/share
        String dataDirs;        // $XDG_DATA_DIRS, else /usr/local/share:/usr/share
        String temporary;       // $TMPDIR, else /tmp
        String programs;        // /opt
    };

    /** The variable that moves every well-known folder under a root of the caller's choice (for
        tests and sandboxed runs). Read once, at the first folder lookup of the process. */
    constexpr const char* specialFolderRootVariable = "VANTOR_SPECIAL_FOLDER_ROOT";

    /** The environment of this process: folderEnvironmentUnder (root) when the root variable is
        set and not empty, else the process's own variables. */
    FolderEnvironment getFolderEnvironment();

    /** Every folder under root, with no look at the process's variables: home is root/home, the
        data folders are root/usr/local/share and root/usr/share, temporary is root/tmp, programs
        root/opt. A relative root is taken against the current folder. */
    FolderEnvironment folderEnvironmentUnder (const String& root);

    /** The folder's absolute path without a trailing separator, or the null String when it is
        not available (no home folder, or no such folder on this system: commonDocuments).

        documents, desktop, music, videos, pictures: the XDG user folder of that name read from
        configHome/user-dirs.dirs ("$HOME/..." or an absolute path), else home/Documents,
        home/Desktop, home/Music, home/Videos, home/Pictures.
        commonApplicationData: the first entry of dataDirs that is a writable directory, else
        dataHome. The folders need not exist; none is created. */
    String findFolder (Folder folder, const FolderEnvironment& environment);

    /** The XDG data search path, most important first: dataHome, then each absolute entry of
        dataDirs in order (empty and relative entries skipped, a folder listed twice kept once),
        without trailing separators. The folders need not exist. */
    std::vector<String> findDataFolders (const FolderEnvironment& environment);

    /** findFolder (folder, getFolderEnvironment()). */
    String getFolder (Folder folder);

    /** The process's current folder, or the empty String when it cannot be had. */
    String getCurrentFolder();

    /** The file of the module that holds this code: the plug-in's shared library when the
        framework is linked into one, else the executable. Empty when it cannot be had. */
    String getRunningModulePath();

    /** The executable file of the process (the host application, for a plug-in). Empty when it
        cannot be had. */
    String getExecutablePath();

    //==============================================================================
    /** The calling thread's last error number. */
    int getLastError() noexcept;

    /** The system's text for an error number. */
    String getErrorText (int errorNumber);

    /** ok, code 0, "OK" for 0; otherwise ok false, code 0 and the system's text. */
    Result errorResult (int errorNumber);

    //==============================================================================
    struct PathInfo
    {
        bool exists = false;
        bool isDirectory = false;
        bool isRegularFile = false;     // not a folder, FIFO, device or socket
        int64 size = 0;         // bytes of a file; 0 for a directory
    };

    /** What the path names. With followLinks false a symbolic link is described itself (so a
        dangling link exists and a link to a directory is not a directory). */
    PathInfo getPathInfo (const char* path, bool followLinks = true) noexcept;

    /** Whether the path is a directory this process may create entries in. */
    bool isWritableDirectory (const char* path) noexcept;

    int createDirectory (const char* path) noexcept;
    int deleteFile (const char* path) noexcept;
    int deleteDirectory (const char* path) noexcept;
    int renamePath (const char* from, const char* to) noexcept;

    /** Moves from to to in one step unless something named to exists already (a file, folder or
        link, even a dangling one): then nothing moves and the answer is EEXIST. Both must be on
        one file system. For file systems that cannot refuse in one step, a hard link to the new
        name followed by the removal of the old one gives the same guarantee. */
    int renamePathWithoutReplacing (const char* from, const char* to) noexcept;

    /** Replaces the file's content as one step: the bytes go to a new file in the same folder,
        which is flushed to the disk and then renamed over the target, so that the target holds
        either its old content or the new one, never a part. An existing target keeps its
        permissions; a symbolic link keeps pointing at the file it names, which is replaced. */
    int replaceFileAtomically (const char* path, const void* data, int64 numBytes) noexcept;

    //==============================================================================
    using FileHandle = int;
    constexpr FileHandle invalidFileHandle = -1;

    enum class SeekOrigin { start, current, end };

    /** Opens for writing, creating the file when missing and keeping its content. */
    int openFileForWriting (const char* path, FileHandle& handle) noexcept;

    /** Opens an existing file for reading, from its start; a directory is refused. */
    int openFileForReading (const char* path, FileHandle& handle) noexcept;

    int closeFile (FileHandle handle) noexcept;

    /** Writes all bytes unless an error stops it; bytesWritten says how many went out. */
    int writeFile (FileHandle handle, const void* data, int64 numBytes, int64& bytesWritten) noexcept;

    /** Reads until numBytes are read, the end of the file is reached or an error stops it. */
    int readFile (FileHandle handle, void* buffer, int64 numBytes, int64& bytesRead) noexcept;

    int seekFile (FileHandle handle, int64 offset, SeekOrigin origin, int64& newPosition) noexcept;
    int truncateFile (FileHandle handle, int64 length) noexcept;

    /** Waits until the file's data has reached the disk. */
    int syncFile (FileHandle handle) noexcept;

    int getFileSize (FileHandle handle, int64& size) noexcept;

    //==============================================================================
    /** Lists the names of one directory's entries in the system's order, "." and ".." included. */
    class DirectorySearch : public Uncopyable
    {
    public:
        DirectorySearch() = default;
        ~DirectorySearch();

        /** Starts listing; an earlier listing is closed first. */
        int open (const char* path) noexcept;

        /** The next entry's name; false once the listing is over (or was never opened). */
        bool next (String& name);

        void close() noexcept;

    private:
        void* stream = nullptr;
    };

    //==============================================================================
    /** Gives the rest of the time slice to other threads. */
    void yieldThread() noexcept;

    /** The system's number of this process: unique among the processes running at the moment. */
    int getProcessId() noexcept;
}
