#pragma once

#include "framework/core/File.h"
#include "framework/core/HashMap.h"
#include "framework/core/OwnedPointersSet.h"
#include "framework/core/Relocatable.h"
#include "framework/core/Result.h"
#include "framework/core/String.h"
#include "framework/core/Types.h"
#include "framework/core/Variant.h"
#include "framework/model/ApplicationDescriptor.h"
#include "framework/model/Program.h"

#include <type_traits>

namespace Vantor
{
    /** A named, ordered list of programs with a current program, a template program and a JSON
        form: the preset bank. Every ".bank" file holds exactly one bank in that form, so member
        names, their order and the number texts are a file format.

        A bank stamps every program it takes in with its own name and version (Program::setBank),
        so a program always knows the bank that holds it and the format version the bank was last
        written in. Programs are read into copies of the template: whatever a file does not
        mention keeps the template's value, and names the template does not know are dropped.

        Bank and program names compare ignoring case (File::equalsIgnoreCase); a null or empty
        name equals nothing. Indices given to the accessors must be valid (not checked); the
        removals ignore an index outside the list.

        Bank files: getBankFile is the one place a bank name becomes a file name. Names come from
        users and from files written by other instances, so a name that could lead outside the
        banks folder is refused there rather than cleaned up.

        A bank is a value, copied and assigned as a whole. Not safe for concurrent use. */
    class ProgramBank
    {
    public:
        /** version := the descriptor's version number; template := Program ("Default", the
            descriptor's parameter count, its display name); one program, a stamped copy of the
            template; current index 0; no metadata; not read only. The descriptor must outlive
            the bank. */
        ProgramBank (const String& name, const ApplicationDescriptor& descriptor);

        /** As above with copies of templateProgram as template and as the one program. */
        ProgramBank (const String& name, const Program& templateProgram, const ApplicationDescriptor& descriptor);

        /** Everything copied; each program recreated as a copy stamped with the bank's name and
            version; the metadata iterate in the source's order. */
        ProgramBank (const ProgramBank& other);

        /** As the copy, into an existing bank; the metadata are re-inserted in the source's
            iteration order. */
        ProgramBank& operator= (const ProgramBank& other);

        virtual ~ProgramBank();

        /** Names equal ignoring case: the equality under which an aggregator's set holds banks. */
        bool operator== (const ProgramBank& other) const noexcept;

        //==============================================================================
        const String& getName() const noexcept      { return name; }
        int32 getVersion() const noexcept           { return version; }
        bool isReadOnly() const noexcept            { return readOnly; }

        /** Renames and stamps every program again; nothing when read only. */
        void setName (const String& newName);

        /** Sets the version and stamps every program again; nothing when read only. */
        void setVersion (int32 newVersion);

        void setReadOnly (bool shouldBeReadOnly) noexcept { readOnly = shouldBeReadOnly; }

        const ApplicationDescriptor& getApplicationDescriptor() const noexcept { return *descriptor; }

        /** The shape into which programs are read; never stamped. */
        const Program& getTemplateProgram() const noexcept { return templateProgram; }

        //==============================================================================
        int32 getNumPrograms() const noexcept               { return programs.size(); }
        Program& getProgram (int32 index) noexcept          { return *programs[index]; }
        const Program& getProgram (int32 index) const noexcept { return *programs[index]; }

        /** -1 for an empty bank that was read, and whatever "Default Program" said. */
        int32 getCurrentProgramIndex() const noexcept       { return currentProgramIndex; }

        /** Stored without any check. */
        void setCurrentProgramIndex (int32 index) noexcept  { currentProgramIndex = index; }

        Program& getCurrentProgram() noexcept               { return *programs[currentProgramIndex]; }
        const Program& getCurrentProgram() const noexcept   { return *programs[currentProgramIndex]; }

        /** The first program whose name equals programName ignoring case, or -1 (always for a
            null or empty name). */
        int32 indexOfProgram (const String& programName) const;
        bool containsProgram (const String& programName) const;

        /** A stamped copy of program replaces the first program of equal name (ignoring case) in
            place, or is appended; with select it becomes current. The read-only marks of bank
            and program are not looked at. */
        void storeProgram (const Program& program, bool select);

        /** Deletes the program at index. The current index moves down by one when index lay
            before it, or was it and above 0; otherwise it stays. */
        void removeProgram (int32 index);

        /** Deletes the current program; the current index moves down by one when above 0. */
        void removeCurrentProgram();

        //==============================================================================
        using MetadataMap = HashMap<String, Variant>;

        /** Free-form named values of the bank, written in the map's iteration order. */
        const MetadataMap& getMetadata() const noexcept { return metadata; }
        void setMetadata (const String& key, const Variant& value);

        //==============================================================================
        /** Fills an object Variant (normally empty) with the bank form, in this order:
              "Name"             the bank name
              "Application"      { "Name" : display name, "Vendor", "Version" : "a.b.c" } of the
                                 descriptor
              "Attributes"       { "Read Only", "Version" }
              "Metadata"         { name : value, ... } only when there is an entry
              "Programs"         [ one Program::toVariant object per program, in order ]
              "Default Program"  the current program index */
        void toVariant (Variant& object) const;

        /** Reads the bank form. Failures are Result (false, message, 0), checked in this order:
              "JSON root is not an Object."
              "Program Bank Name not valid."        "Name" missing or not a string
              "Application object not present."
              "Application name not valid."         its "Name" missing or not a string
              "Application name doesn't match."     differs, exactly, from the display name
              "Metadata object not valid."          "Read Only" already taken
              "Error parsing programs array."       "Programs" neither absent, null nor an array;
                                                    metadata already taken
            Nothing else is changed by a failure. Then the name and version ("Attributes"
            "Version" when an int, else 0) are taken and the programs replaced: each element that
            is an object with a "Name" is read into a copy of the template (listener told of
            names it lacks) and, when that succeeds, a stamped copy is appended; others are
            skipped without a word. Current index: -1 without programs, else "Default Program"
            when an int, else 0. */
        Result fromVariant (const Variant& value, ProgramReadListener* listener = nullptr);

        //==============================================================================
        /** The extension of bank files, with its dot. */
        static constexpr const char* fileExtension = ".bank";

        /** The file of the bank named bankName: banksFolder's child bankName + ".bank". Refused
            (file left null) when the folder is null or empty (File::noPathMessage) and when the
            name is null or empty, "." or "..", an absolute path, or holds a '/' or '\', a
            control character (below U+0020, U+007F to U+009F): such a name could lead outside
            the folder or name something else than a plain file in it. Every read, write and
            removal of a bank file by name goes through here. */
        static Result getBankFile (const File& banksFolder, const String& bankName, File& bankFile);

        /** Writes the bank's one-line JSON text (no byte-order mark, no terminator) to its file
            in banksFolder (getBankFile of its name), which must exist. The file is replaced in
            one step (File::replaceWithText): when writing fails, an existing file keeps its old
            content whole and the failure is returned. */
        Result writeToFolder (const File& banksFolder) const;

        /** Reads the whole file and then the bank from its JSON text. A file that cannot be read
            (missing, a folder, larger than a text can hold) gives the stream's failure and a text
            that is no JSON the parser's, both without touching the bank; then fromVariant's
            result. An empty file is "JSON root is not an Object.". */
        Result readFromFile (const File& file, ProgramReadListener* listener = nullptr);

    private:
        /** A copy of program on the heap, stamped with this bank's name and version. */
        Program* makeStampedCopy (const Program& program) const;

        void stampAll();
        void copyProgramsFrom (const ProgramBank& other);

        static constexpr int32 initialProgramStorage = 16;
        static constexpr int32 metadataCapacity = 16;
        static constexpr float metadataLoadFactor = 0.75f;

        String name;
        int32 version = 0;
        OwnedPointersSet<Program, ObjectAllocator> programs { initialProgramStorage };
        Program templateProgram;
        int32 currentProgramIndex = 0;
        MetadataMap metadata { metadataCapacity, metadataLoadFactor };
        const ApplicationDescriptor* descriptor;
        bool readOnly = false;
    };

    /** An aggregator holds its banks in a Set<ProgramBank>, whose storage moves elements by their
        bytes. A bank qualifies: no member points into the bank itself (texts, containers whose
        storage is on the heap, a pointer to the descriptor; the virtual table pointers are the
        same in every bank). Its all-zero bytes are no bank, though, so a set of banks must never
        expose empty slots (Array::resize upward, resetElements); the aggregator keeps its set
        private and calls neither. */
    template <> struct IsRelocatable<ProgramBank> : std::true_type {};
}
