#pragma once

#include "framework/core/String.h"
#include "framework/core/Types.h"

namespace Vantor
{
    /** The identity of an application: code, name, vendor, version in three forms, parameter
        count and build. Banks write the display name, vendor and version text into every bank
        file and refuse files whose application name differs, so these texts are part of the
        bank file format.

        Version numbers pack a version text a.b.c.d as a x 1000 + b x 100 + c x 10 + d
        ("1.5.0" is 1500). The version texts, the identifier and the full name are derived: each
        setter that changes what they are made of rebuilds them.

        Getters and setters are virtual so that a derived descriptor can answer differently; the
        derived texts are rebuilt through the virtual setters. Set up on one thread, then only
        read. */
    class ApplicationDescriptor
    {
    public:
        /** Code 0, version 100 ("0.1.0"), no parameters, "My Application" by "My Company". */
        ApplicationDescriptor();
        virtual ~ApplicationDescriptor();

        /** Codes equal and names equal (exactly); the other fields are not compared. */
        virtual bool operator== (const ApplicationDescriptor& other) const;

        //==============================================================================
        virtual int32 getCode() const;
        virtual int32 getVersionNumber() const;
        virtual int32 getNumParameters() const;
        virtual String getName() const;

        /** The display name, or the name when the display name is null or empty. */
        virtual String getDisplayName() const;

        virtual String getDescription() const;
        virtual String getVendor() const;
        virtual String getUrl() const;
        virtual String getEmail() const;

        /** "com." + vendor + "." + name, without blanks, lower-cased. */
        virtual String getIdentifier() const;

        /** name + " v" + version text + " " + architecture. */
        virtual String getFullName() const;

        /** "a.b.c.d" with fourPart, else "a.b.c". */
        virtual String getVersionString (bool fourPart) const;

        virtual String getExtraText() const;
        virtual String getBuild() const;
        virtual String getSecondVersionText() const;

        //==============================================================================
        virtual void setCode (int32 newCode);

        /** Also rebuilds both version texts and the full name: 1500 gives "1.5.0" and "1.5.0.0". */
        virtual void setVersionNumber (int32 newVersionNumber);

        virtual void setNumParameters (int32 newNumParameters);

        /** Also rebuilds the identifier and the full name. */
        virtual void setName (const String& newName);

        virtual void setDisplayName (const String& newDisplayName);
        virtual void setDescription (const String& newDescription);

        /** Also rebuilds the identifier. */
        virtual void setVendor (const String& newVendor);

        virtual void setUrl (const String& newUrl);
        virtual void setEmail (const String& newEmail);
        virtual void setExtraText (const String& newExtraText);
        virtual void setBuild (const String& newBuild);
        virtual void setSecondVersionText (const String& newText);

        /** versionNumberOf (text), passed to setVersionNumber. */
        virtual void setVersion (const String& versionText);

        //==============================================================================
        /** The version number of a text split at '.' (empty parts and dots at either end are
            ignored): the parts, read as integers (0 when not a number), weighted 1000, 100, 10,
            1 and 0 for any further part. "1.5" is 1500, "2" is 2000, "1.2.3.4.5" is 1234. A sum
            beyond the int32 range saturates. */
        static int32 versionNumberOf (const String& versionText);

    private:
        void rebuildIdentifier();
        void rebuildFullName();

        int32 code = 0;
        int32 versionNumber = 100;
        int32 numParameters = 0;
        String name;
        String displayName;
        String description;
        String vendor;
        String url;
        String email;
        String identifier;
        String versionText;
        String fourPartVersionText;
        String fullName;
        String extraText;
        String architecture;
        String build;
        String secondVersionText;
    };
}
