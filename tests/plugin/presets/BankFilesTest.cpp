#include "plugin/presets/BankFiles.h"

#include "ScratchBanksFolder.h"

#include <gtest/gtest.h>

using namespace PresetsTesting;

namespace
{
    class BankFiles : public ScratchBanksFolder
    {
    protected:
        /** A copy of the processor's current bank under another name, stamped like a written bank. */
        Vantor::ProgramBank bankNamed (const char* name)
        {
            Vantor::ProgramBank bank (processor.getProgramBanks().getCurrentBank());
            bank.setReadOnly (false);
            bank.setName (Vantor::String (name));
            processor.upgradeProgramBank (bank);
            return bank;
        }

        juce::var storedJson (const juce::String& name) const
        {
            return juce::JSON::parse (banksJuce.getChildFile (name + ".bank").loadFileAsString());
        }

        /** Everything under the scratch folder, as relative paths with their contents. */
        juce::StringArray scratchContents() const
        {
            juce::StringArray entries;
            for (const auto& entry : juce::RangedDirectoryIterator (scratch, true, "*", juce::File::findFilesAndDirectories))
                entries.add (entry.getFile().getRelativePathFrom (scratch) + "=" + entry.getFile().loadFileAsString());
            entries.sort (false);
            return entries;
        }
    };
}

TEST_F (BankFiles, NamesThatCouldLeaveTheFolderHaveNoFileAndWriteNothing)
{
    const char* const hostile[] = { "../x", "a/b", "a\\b", "/abs", ".", "..", "tab\tinside", "../outside", "" };

    for (const char* name : hostile)
    {
        SCOPED_TRACE (name);
        Vantor::File file;
        EXPECT_FALSE (::BankFiles::getBankFile (banksFolder, Vantor::String (name), file).ok);
        EXPECT_TRUE (file.getFullPathName().isNullOrEmpty());

        Vantor::ProgramBank bank = bankNamed ("Live");
        bank.setName (Vantor::String (name));
        const auto before = scratchContents();
        EXPECT_FALSE (::BankFiles::writeBankFile (banksFolder, bank).ok);
        EXPECT_EQ (scratchContents(), before);    // not even the banks folder is created
    }

    EXPECT_EQ (sentinel.loadFileAsString(), "keep");
}

TEST_F (BankFiles, WritesTheBankAsOneLineOfJsonCreatingTheFolder)
{
    Vantor::File file;
    ASSERT_TRUE (::BankFiles::getBankFile (banksFolder, "My Bank", file).ok);
    EXPECT_EQ (juce::String (file.getFullPathName().toJuceString()), banksJuce.getChildFile ("My Bank.bank").getFullPathName());

    Vantor::ProgramBank bank = bankNamed ("My Bank");
    bank.setCurrentProgramIndex (0);
    ASSERT_FALSE (banksJuce.exists());
    ASSERT_TRUE (::BankFiles::writeBankFile (banksFolder, bank).ok);

    const juce::String text = banksJuce.getChildFile ("My Bank.bank").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\n'));
    const juce::var json = storedJson ("My Bank");
    EXPECT_EQ (json["Name"].toString(), "My Bank");
    EXPECT_EQ (static_cast<int> (json["Default Program"]), 0);
    EXPECT_EQ (static_cast<int> (json["Attributes"]["Version"]), 1500);

    // Writing again replaces the content whole.
    bank.setName ("My Bank");
    ASSERT_TRUE (::BankFiles::writeBankFile (banksFolder, bank).ok);
    EXPECT_EQ (banksJuce.getChildFile ("My Bank.bank").loadFileAsString(), text);
}

TEST_F (BankFiles, AFailedWriteIsReportedAndChangesNothing)
{
    // A regular file where the banks folder belongs: neither the folder nor the bank can be made.
    ASSERT_TRUE (banksJuce.replaceWithText ("not a folder"));
    EXPECT_FALSE (::BankFiles::writeBankFile (banksFolder, bankNamed ("Live")).ok);
    EXPECT_EQ (banksJuce.loadFileAsString(), "not a folder");

    // The same for the re-creation of a missing stored file, which leaves the target as it was.
    const Vantor::ProgramBank current = bankNamed ("Live");
    Vantor::ProgramBank target = current;
    target.storeProgram (Vantor::Program ("Only in memory", current.getCurrentProgram()), true);
    const Vantor::ProgramBank targetBefore = target;
    EXPECT_FALSE (::BankFiles::readStoredBank (banksFolder, processor, current, target).ok);
    EXPECT_TRUE (target == targetBefore);
}

TEST_F (BankFiles, ReadsWhatAnotherInstanceStored)
{
    // The file holds a program that this instance's bank does not.
    Vantor::ProgramBank stored = bankNamed ("Shared");
    stored.storeProgram (Vantor::Program ("From elsewhere", stored.getCurrentProgram()), false);
    stored.setCurrentProgramIndex (0);
    ASSERT_TRUE (::BankFiles::writeBankFile (banksFolder, stored).ok);

    const Vantor::ProgramBank current = bankNamed ("Shared");
    Vantor::ProgramBank target = current;
    ASSERT_FALSE (target.containsProgram ("From elsewhere"));
    ASSERT_TRUE (::BankFiles::readStoredBank (banksFolder, processor, current, target).ok);
    EXPECT_TRUE (target.containsProgram ("From elsewhere"));
    EXPECT_EQ (target.getNumPrograms(), stored.getNumPrograms());

    // The update copy: the bank as stored, and what a preset command writes.
    Vantor::ProgramBank asStored = current, toWrite = current;
    Vantor::ProgramBank selected = current;
    selected.setCurrentProgramIndex (selected.getNumPrograms() - 1);
    ASSERT_TRUE (::BankFiles::makeUpdateCopy (banksFolder, processor, selected, asStored, toWrite).ok);
    EXPECT_TRUE (asStored.containsProgram ("From elsewhere"));
    EXPECT_EQ (toWrite.getNumPrograms(), asStored.getNumPrograms());
    EXPECT_EQ (toWrite.getCurrentProgramIndex(), 0);
    EXPECT_EQ (toWrite.getVersion(), 1500);
}

TEST_F (BankFiles, AMissingFileIsRecreatedFromMemoryAndABrokenOneLeavesTheBank)
{
    Vantor::ProgramBank current = bankNamed ("Gone");
    current.storeProgram (Vantor::Program ("Second", current.getCurrentProgram()), true);
    ASSERT_EQ (current.getCurrentProgramIndex(), current.getNumPrograms() - 1);

    Vantor::ProgramBank target = current;
    ASSERT_TRUE (::BankFiles::readStoredBank (banksFolder, processor, current, target).ok);
    const juce::var json = storedJson ("Gone");
    EXPECT_EQ (json["Name"].toString(), "Gone");
    EXPECT_EQ (static_cast<int> (json["Default Program"]), 0);
    EXPECT_EQ (static_cast<int> (json["Attributes"]["Version"]), 1500);
    EXPECT_TRUE (target.containsProgram ("Second"));

    // A file that is no bank: the target goes on as held in memory, the file is left alone.
    ASSERT_TRUE (banksJuce.getChildFile ("Gone.bank").replaceWithText ("{ not json"));
    Vantor::ProgramBank untouched = current;
    ASSERT_TRUE (::BankFiles::readStoredBank (banksFolder, processor, current, untouched).ok);
    EXPECT_TRUE (untouched == current);
    EXPECT_EQ (banksJuce.getChildFile ("Gone.bank").loadFileAsString(), "{ not json");
}

TEST_F (BankFiles, ABankLoadedUnderAnEscapingNameTouchesNothing)
{
    // As if read from a file whose "Name" climbs out of the folder.
    ASSERT_TRUE (banksJuce.createDirectory());
    const Vantor::ProgramBank victim = bankNamed ("../outside");
    Vantor::ProgramBank target = victim;
    const auto before = scratchContents();

    EXPECT_FALSE (::BankFiles::readStoredBank (banksFolder, processor, victim, target).ok);
    EXPECT_FALSE (::BankFiles::writeBankFile (banksFolder, victim).ok);
    EXPECT_TRUE (target == victim);
    EXPECT_EQ (scratchContents(), before);
    EXPECT_EQ (sentinel.loadFileAsString(), "keep");
}
