/*
 * Keeps an ordered list of programs under one bank name and turns the whole to and from a JSON
 * text stored in a folder. Programs enter the list as heap copies marked with the bank's name and
 * version, so those two must be set before the programs are copied in. Saving goes from the
 * members through a Variant tree to text and then to a file whose name is derived from the bank
 * name. Loading runs the other way, testing the outer structure before the old programs are given
 * up. The current program is held only as an index, so code that shortens or replaces the list has
 * to adjust it too.
 */
#include "framework/model/ProgramBank.h"

#include "framework/core/FileInputStream.h"
#include "framework/core/JSON.h"

namespace Vantor
{
    namespace
    {
        // These texts are the failure results of fromVariant, which the class declaration quotes
        // word for word; a change here must be made there too.
        const char* const rootNotAnObject = "JSON root is not an Object.";
        const char* const bankNameNotValid = "Program Bank Name not valid.";
        const char* const applicationNotPresent = "Application object not present.";
        const char* const applicationNameNotValid = "Application name not valid.";
        const char* const applicationNameMismatch = "Application name doesn't match.";
        const char* const metadataNotValid = "Metadata object not valid.";
        const char* const programsNotValid = "Error parsing programs array.";

        bool namesEqual (const String& a, const String& b)
        {
            // Testing a alone is enough: once a has characters, an empty b cannot match it.
            return ! a.isNullOrEmpty() && File::equalsIgnoreCase (a, b);
        }

        /** Whether the UTF-8 text holds a C0 control, DEL or a C1 control (U+0080 to U+009F,
            encoded C2 80 to C2 9F). */
        bool containsControlCharacter (const String& text)
        {
            // The bytes must be read as unsigned. Where char is signed, a byte from 0x80 up would
            // be negative, pass the "< 0x20" test and make every non-ASCII name count as holding a
            // control character.
            const auto* bytes = reinterpret_cast<const uint8*> (text.toUTF8());
            const int64 numBytes = text.getNumBytes();

            for (int64 i = 0; i < numBytes; ++i)
            {
                if (bytes[i] < 0x20 || bytes[i] == 0x7f)
                    return true;

                if (bytes[i] == 0xc2 && i + 1 < numBytes && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9f)
                    return true;
            }

            return false;
        }
    }

    // The temporary "Default" program lives until the delegated constructor has finished, which is
    // long enough because that constructor copies it.
    ProgramBank::ProgramBank (const String& bankName, const ApplicationDescriptor& applicationDescriptor)
        : ProgramBank (bankName,
                       Program ("Default", applicationDescriptor.getNumParameters(), applicationDescriptor.getDisplayName()),
                       applicationDescriptor)
    {
    }

    ProgramBank::ProgramBank (const String& bankName, const Program& templateToUse,
                              const ApplicationDescriptor& applicationDescriptor)
        : name (bankName),
          version (applicationDescriptor.getVersionNumber()),
          templateProgram (templateToUse),
          descriptor (&applicationDescriptor)
    {
        // name and version are already initialised here, as makeStampedCopy needs. The stamp goes
        // on the copy, so templateProgram stays unstamped.
        programs.add (makeStampedCopy (templateToUse));
    }

    // programs is left out of the list because the set owns its pointers: two banks sharing them
    // would both delete the same programs. It starts empty and the body fills it with fresh
    // copies.
    ProgramBank::ProgramBank (const ProgramBank& other)
        : name (other.name),
          version (other.version),
          templateProgram (other.templateProgram),
          currentProgramIndex (other.currentProgramIndex),
          metadata (other.metadata),
          descriptor (other.descriptor),
          readOnly (other.readOnly)
    {
        copyProgramsFrom (other);
    }

    ProgramBank& ProgramBank::operator= (const ProgramBank& other)
    {
        // Without this test, assigning a bank to itself would clear the very programs that are to
        // be copied.
        if (&other == this)
            return *this;

        name = other.name;
        version = other.version;
        templateProgram = other.templateProgram;
        currentProgramIndex = other.currentProgramIndex;
        metadata = other.metadata;
        descriptor = other.descriptor;
        readOnly = other.readOnly;

        // Runs after name and version are assigned, since copyProgramsFrom stamps with this bank's
        // values. References to the old programs end here.
        programs.clear();
        copyProgramsFrom (other);
        return *this;
    }

    ProgramBank::~ProgramBank() = default;

    bool ProgramBank::operator== (const ProgramBank& other) const noexcept
    {
        // Programs, version and metadata play no part, so two different states of a bank with the
        // same name compare equal.
        return File::equalsIgnoreCase (name, other.name);
    }

    //==============================================================================
    void ProgramBank::setName (const String& newName)
    {
        if (readOnly)
            return;

        name = newName;
        stampAll();
    }

    void ProgramBank::setVersion (int32 newVersion)
    {
        if (readOnly)
            return;

        version = newVersion;
        stampAll();
    }

    //==============================================================================
    int32 ProgramBank::indexOfProgram (const String& programName) const
    {
        for (int32 i = 0; i < programs.size(); ++i)
            if (namesEqual (programName, programs[i]->getName()))
                return i;

        return -1;
    }

    bool ProgramBank::containsProgram (const String& programName) const
    {
        return indexOfProgram (programName) >= 0;
    }

    void ProgramBank::storeProgram (const Program& program, bool select)
    {
        // Copied before anything is deleted: program may be the very one it replaces.
        Program* const copy = makeStampedCopy (program);
        // The name is looked up before the list changes, because program may be deleted by the
        // replacement. An empty name finds nothing, so a nameless program is appended each time it
        // is stored.
        const int32 index = indexOfProgram (program.getName());

        if (index >= 0)
        {
            // Replacing in place keeps the indices of all the other programs. If this was the
            // current program, the unchanged index now leads to the new copy, and references to
            // the old one are no longer valid.
            programs.set (index, copy);

            if (select)
                currentProgramIndex = index;
        }
        else
        {
            programs.add (copy);

            if (select)
                currentProgramIndex = programs.size() - 1;
        }
    }

    void ProgramBank::removeProgram (int32 index)
    {
        // Also catches the -1 that indexOfProgram gives for an unknown name, so its result can be
        // passed straight in.
        if (index < 0 || index >= programs.size())
            return;

        programs.remove (index);

        // With current index 2, removing program 0 gives 1, so the same program stays current;
        // removing program 2 itself also gives 1, the one before it. Removing program 3 changes
        // nothing, and neither does removing program 0 while it is current.
        if ((index == currentProgramIndex && currentProgramIndex > 0) || index < currentProgramIndex)
            --currentProgramIndex;
    }

    void ProgramBank::removeCurrentProgram()
    {
        if (currentProgramIndex < 0 || currentProgramIndex >= programs.size())
            return;

        programs.remove (currentProgramIndex);

        if (currentProgramIndex > 0)
            --currentProgramIndex;
    }

    void ProgramBank::setMetadata (const String& key, const Variant& value)
    {
        // A null key equals nothing and could never be found again.
        if (! key.isNull())
            metadata.set (key, value);
    }

    //==============================================================================
    void ProgramBank::toVariant (Variant& object) const
    {
        // An object passed in keeps its other members; a value of another type is replaced by an
        // empty object.
        if (! object.isObject())
            object = Variant (Variant::Type::Object);

        auto& members = object.getObjectReference();
        members.setValue ("Name", name.isNull() ? Variant() : Variant (name));

        Variant application (Variant::Type::Object);
        auto& applicationMembers = application.getObjectReference();
        applicationMembers.setValue ("Name", Variant (descriptor->getDisplayName()));
        applicationMembers.setValue ("Vendor", Variant (descriptor->getVendor()));
        // Written for information: fromVariant compares only the application's "Name" and does not
        // look at vendor or version.
        applicationMembers.setValue ("Version", Variant (descriptor->getVersionString (false)));
        members.setValue ("Application", application);

        Variant attributes (Variant::Type::Object);
        auto& attributeMembers = attributes.getObjectReference();
        attributeMembers.setValue ("Read Only", Variant (readOnly));
        attributeMembers.setValue ("Version", Variant (static_cast<int> (version)));
        members.setValue ("Attributes", attributes);

        if (! metadata.isEmpty())
        {
            Variant metadataObject (Variant::Type::Object);
            auto& metadataMembers = metadataObject.getObjectReference();

            for (const auto& entry : metadata)
                metadataMembers.setValue (entry.key, entry.value);

            members.setValue ("Metadata", metadataObject);
        }

        Variant programArray (Variant::Type::Array);
        auto& elements = programArray.getArrayReference();

        // The order matters, since "Default Program" is a position in this array.
        for (int32 i = 0; i < programs.size(); ++i)
        {
            Variant programObject (Variant::Type::Object);
            programs[i]->toVariant (programObject);
            elements.add (programObject);
        }

        members.setValue ("Programs", programArray);
        members.setValue ("Default Program", Variant (static_cast<int> (currentProgramIndex)));
    }

    Result ProgramBank::fromVariant (const Variant& value, ProgramReadListener* listener)
    {
        if (! value.isObject())
            return Result::failure (rootNotAnObject);

        const auto& members = value.getObjectReference();
        const Variant& nameValue = members.getValue ("Name");

        if (! nameValue.isString())
            return Result::failure (bankNameNotValid);

        const Variant& application = members.getValue ("Application");

        if (! application.isObject())
            return Result::failure (applicationNotPresent);

        const Variant& applicationName = application.getObjectReference().getValue ("Name");

        if (! applicationName.isString())
            return Result::failure (applicationNameNotValid);

        // Compared exactly, unlike bank and program names, so a difference in case alone refuses
        // the bank.
        if (! (applicationName.getString() == descriptor->getDisplayName()))
            return Result::failure (applicationNameMismatch);

        int32 versionRead = 0;
        const Variant& attributes = members.getValue ("Attributes");

        // Attributes are optional: when they are missing or have the wrong type, the read-only
        // mark stays as it was and the version becomes 0.
        if (attributes.isObject())
        {
            const auto& attributeMembers = attributes.getObjectReference();
            const Variant& readOnlyValue = attributeMembers.getValue ("Read Only");
            const Variant& versionValue = attributeMembers.getValue ("Version");

            if (readOnlyValue.isBool())
                readOnly = readOnlyValue.getBool();

            if (versionValue.isInt())
                versionRead = versionValue.getInt();
        }

        const Variant& metadataObject = members.getValue ("Metadata");

        if (metadataObject.isObject())
        {
            for (const NamedVariant& member : metadataObject.getObjectReference())
                setMetadata (member.name, member.value);
        }
        else if (! metadataObject.isNull())
        {
            return Result::failure (metadataNotValid);
        }

        const Variant& programArray = members.getValue ("Programs");

        // The last check that can fail. It comes before the programs are cleared, so a refused
        // value leaves the name, version and programs in place.
        if (! programArray.isNull() && ! programArray.isArray())
            return Result::failure (programsNotValid);

        // Assigned directly, not through setName and setVersion: "Read Only" may just have set
        // readOnly, and both setters would then do nothing. Both values must be in place before
        // the loop below stamps programs with them.
        name = nameValue.getString();
        version = versionRead;
        programs.clear();

        if (programArray.isNull() || programArray.getArrayReference().isEmpty())
        {
            currentProgramIndex = -1;
            return Result::success();
        }

        for (const Variant& element : programArray.getArrayReference())
        {
            if (! element.isObject() || ! element.getObjectReference().contains ("Name"))
                continue;

            // A fresh copy for each element, so a value set by one program cannot carry over into
            // the next that does not mention it.
            Program working (templateProgram);

            // A program that fails is dropped; its message is not the bank's.
            if (working.fromVariant (element, listener).ok)
                programs.add (makeStampedCopy (working));
        }

        // The index comes from the file: one that names no program read (out of range, or every
        // program dropped) would make getCurrentProgram read outside the list.
        const Variant& defaultProgram = members.getValue ("Default Program");
        currentProgramIndex = defaultProgram.isInt() ? defaultProgram.getInt() : 0;

        // If three programs were listed with "Default Program" 2 and one was dropped, two remain,
        // 2 is out of range and the first becomes current.
        if (currentProgramIndex < 0 || currentProgramIndex >= programs.size())
            currentProgramIndex = programs.isEmpty() ? -1 : 0;

        return Result::success();
    }

    //==============================================================================
    Result ProgramBank::getBankFile (const File& banksFolder, const String& bankName, File& bankFile)
    {
        // Reset first, so that a caller who reuses a File never finds an earlier path in it after
        // a failure.
        bankFile = File();

        if (banksFolder.getFullPathName().isNullOrEmpty())
            return Result::failure (File::noPathMessage);

        if (bankName.isNullOrEmpty())
            return Result::failure ("Bank name is empty.");

        if (File::isAbsolutePath (bankName))
            return Result::failure ("Bank name \"" + bankName + "\" is an absolute path.");

        if (bankName.containsChar ('/') || bankName.containsChar ('\\'))
            return Result::failure ("Bank name \"" + bankName + "\" contains a path separator.");

        if (bankName == String (".") || bankName == String (".."))
            return Result::failure ("Bank name \"" + bankName + "\" names a folder.");

        if (containsControlCharacter (bankName))
            return Result::failure ("Bank name contains a control character.");

        // The extension is appended to the name as it stands: "Lead" gives "Lead.bank", and
        // "Lead.bank" gives "Lead.bank.bank".
        const File candidate = banksFolder.getChildFile (bankName + fileExtension);

        // With the checks above the child is always a direct one; kept as the last word so that
        // no future change of path handling can let a name climb out.
        if (candidate.getParentDirectory() != banksFolder)
            return Result::failure ("Bank name \"" + bankName + "\" does not name a file in the banks folder.");

        bankFile = candidate;
        return Result::success();
    }

    Result ProgramBank::writeToFolder (const File& banksFolder) const
    {
        File file;
        // The name is checked before any text is built, so a bank whose name cannot be a file name
        // is refused without touching the disk.
        const Result named = getBankFile (banksFolder, name, file);

        if (! named.ok)
            return named;

        Variant object (Variant::Type::Object);
        toVariant (object);
        // The JSON text is one line; any line feed in it belongs to a name or text value, so the
        // bytes are written as they are (a CR LF translation would alter those values each save).
        const String text = JSON::toString (object);
        return file.replaceWithData (text.toUTF8(), text.getNumBytes (false));
    }

    Result ProgramBank::readFromFile (const File& file, ProgramReadListener* listener)
    {
        String text;

        {
            // The inner block closes the stream before parsing starts. The first status check
            // covers opening the file, the second reading it.
            FileInputStream stream (file);

            if (! stream.status.ok)
                return stream.status;

            text = stream.readEntireStreamAsString();

            // Unreadable or too large: the stream gives an empty text and says why.
            if (! stream.status.ok)
                return stream.status;
        }

        Variant value;
        const Result parsed = JSON::parse (text, value);

        if (! parsed.ok)
            return parsed;

        // The bank takes its name from the JSON, not from the file name, so a file renamed on disk
        // still loads under the name stored in it.
        return fromVariant (value, listener);
    }

    //==============================================================================
    Program* ProgramBank::makeStampedCopy (const Program& program) const
    {
        // The caller must hand the result to programs, which then owns it; the allocator is the
        // one that set is declared with, so creation and deletion match.
        Program* const copy = ObjectAllocator::create<Program> (program);
        copy->setBank (name, version);
        return copy;
    }

    void ProgramBank::stampAll()
    {
        // Programs are stamped where they are, so references to them stay valid when the bank is
        // renamed.
        for (int32 i = 0; i < programs.size(); ++i)
            programs[i]->setBank (name, version);
    }

    void ProgramBank::copyProgramsFrom (const ProgramBank& other)
    {
        // Only appends, so the list must be empty beforehand. The stamp is this bank's, not the
        // source's, which is why callers copy name and version first.
        for (int32 i = 0; i < other.programs.size(); ++i)
            programs.add (makeStampedCopy (*other.programs[i]));
    }
}
