/*
 * Holds an application's identity as plain fields and keeps the texts composed from them in step.
 * The work happens on the write side: a setter stores its field first and then rebuilds whichever
 * texts contain it, so getters can hand out stored values. A version enters as text or as a packed
 * number, and both routes end in setVersionNumber, which renews the version texts before the full
 * name is put together from them. Nothing here locks, so setup has to be finished before other
 * threads read.
 */
#include "framework/model/ApplicationDescriptor.h"

#include "framework/core/StringTokenizer.h"

#include <limits>

namespace Vantor
{
    ApplicationDescriptor::ApplicationDescriptor()
        : name ("My Application"),
          description ("My Application Description"),
          vendor ("My Company"),
          url (String::empty),
          email (String::empty),
          versionText ("0.1.0"),
          fourPartVersionText ("0.1.0.0"),
          fullName ("My Application v0.1.0"),
          architecture ("x86_64"),
          build ("0"),
          secondVersionText ("0.0.0")
    {
        // The identifier has no initialiser; it is composed from the vendor and name set above,
        // giving "com.mycompany.myapplication".
        rebuildIdentifier();
    }

    ApplicationDescriptor::~ApplicationDescriptor() = default;

    bool ApplicationDescriptor::operator== (const ApplicationDescriptor& other) const
    {
        // Compares the fields, not the virtual getters, so a derived class that overrides getCode
        // or getName does not change equality.
        return code == other.code && name == other.name;
    }

    //==============================================================================
    int32 ApplicationDescriptor::getCode() const                { return code; }
    int32 ApplicationDescriptor::getVersionNumber() const       { return versionNumber; }
    int32 ApplicationDescriptor::getNumParameters() const       { return numParameters; }
    String ApplicationDescriptor::getName() const               { return name; }

    String ApplicationDescriptor::getDisplayName() const
    {
        // The fallback is chosen on each read, so a later setName shows through until a display
        // name is set.
        return displayName.isNullOrEmpty() ? name : displayName;
    }

    String ApplicationDescriptor::getDescription() const        { return description; }
    String ApplicationDescriptor::getVendor() const             { return vendor; }
    String ApplicationDescriptor::getUrl() const                { return url; }
    String ApplicationDescriptor::getEmail() const              { return email; }
    String ApplicationDescriptor::getIdentifier() const         { return identifier; }
    String ApplicationDescriptor::getFullName() const           { return fullName; }

    String ApplicationDescriptor::getVersionString (bool fourPart) const
    {
        return fourPart ? fourPartVersionText : versionText;
    }

    String ApplicationDescriptor::getExtraText() const          { return extraText; }
    String ApplicationDescriptor::getBuild() const              { return build; }
    String ApplicationDescriptor::getSecondVersionText() const  { return secondVersionText; }

    //==============================================================================
    void ApplicationDescriptor::setCode (int32 newCode)
    {
        code = newCode;
    }

    void ApplicationDescriptor::setVersionNumber (int32 newVersionNumber)
    {
        versionNumber = newVersionNumber;

        // Integer division and remainder: 12345 gives "12.3.4" and "12.3.4.5".
        versionText = String (static_cast<int> (newVersionNumber / 1000)) + "."
                    + String (static_cast<int> ((newVersionNumber % 1000) / 100)) + "."
                    + String (static_cast<int> ((newVersionNumber % 100) / 10));
        // Extends the three-part text, which therefore has to be assigned first. 1500 gives 1, 5,
        // 0 and a last digit of 0.
        fourPartVersionText = versionText + "." + String (static_cast<int> (newVersionNumber % 10));
        // The full name embeds versionText, so this comes after it is renewed. The identifier
        // holds no version and stays as it is.
        rebuildFullName();
    }

    void ApplicationDescriptor::setNumParameters (int32 newNumParameters)
    {
        numParameters = newNumParameters;
    }

    void ApplicationDescriptor::setName (const String& newName)
    {
        name = newName;
        rebuildIdentifier();
        rebuildFullName();
    }

    void ApplicationDescriptor::setDisplayName (const String& newDisplayName)  { displayName = newDisplayName; }
    void ApplicationDescriptor::setDescription (const String& newDescription)  { description = newDescription; }

    void ApplicationDescriptor::setVendor (const String& newVendor)
    {
        vendor = newVendor;
        // The full name does not contain the vendor, so only the identifier is renewed.
        rebuildIdentifier();
    }

    void ApplicationDescriptor::setUrl (const String& newUrl)                  { url = newUrl; }
    void ApplicationDescriptor::setEmail (const String& newEmail)              { email = newEmail; }
    void ApplicationDescriptor::setExtraText (const String& newExtraText)      { extraText = newExtraText; }
    void ApplicationDescriptor::setBuild (const String& newBuild)              { build = newBuild; }
    void ApplicationDescriptor::setSecondVersionText (const String& newText)   { secondVersionText = newText; }

    void ApplicationDescriptor::setVersion (const String& text)
    {
        // Goes through the virtual setter, so an override of setVersionNumber also takes effect
        // here. The text itself is not kept: "1.5" is stored as 1500 and reads back as "1.5.0".
        setVersionNumber (versionNumberOf (text));
    }

    int32 ApplicationDescriptor::versionNumberOf (const String& text)
    {
        // The weights are int64 so that each product is formed in 64 bits: a first part of 3000000
        // weighs 3000000000, more than an int32 holds.
        constexpr int64 weights[] = { 1000, 100, 10, 1 };

        // Parts read as int32 saturate; their weighted sum can still leave the int32 range.
        int64 sum = 0;
        StringTokenizer tokens (text, '.');

        // A part above 9 carries into the place before it: "1.12" adds 1000 and 1200, and the
        // resulting 2200 is shown as "2.2.0". Text without any part leaves the sum at 0.
        for (int32 i = 0; i < 4 && tokens.hasMoreTokens(); ++i)
            sum += weights[i] * tokens.nextToken().getIntValue();

        // Both limits are tested before the cast, which would not preserve a sum outside the int32
        // range.
        if (sum > std::numeric_limits<int32>::max())
            return std::numeric_limits<int32>::max();

        if (sum < std::numeric_limits<int32>::min())
            return std::numeric_limits<int32>::min();

        return static_cast<int32> (sum);
    }

    //==============================================================================
    void ApplicationDescriptor::rebuildIdentifier()
    {
        // A null part would be written as "<null>"; an unset vendor or name is simply absent.
        const auto text = [] (const String& s) { return s.isNull() ? String::empty : s; };

        // Blanks are removed after joining, so those inside the vendor and the name go too. The
        // dots stay even when a part is empty: no vendor and the name "Synth" give "com..synth".
        identifier = (String ("com.") + text (vendor) + "." + text (name)).replace (" ", String::empty).toLowerCase();
    }

    void ApplicationDescriptor::rebuildFullName()
    {
        const auto text = [] (const String& s) { return s.isNull() ? String::empty : s; };

        // Reads versionText as it stands, so callers update it first. Name "Synth" with version
        // 1500 gives "Synth v1.5.0 x86_64".
        fullName = text (name) + " v" + versionText + " " + architecture;
    }
}
