#pragma once

#include "framework/core/File.h"
#include "framework/model/Program.h"
#include "framework/model/ProgramBankAggregator.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

class QVLZantheraKVAudioProcessor;

/** What a bank or preset command came to. The caller shows it: nothing for `unchanged`, the
    refreshed lists for `changed`, the message for the other two. */
struct PresetCommandResult
{
    enum class Outcome
    {
        changed,      ///< banks or programs changed (or the clipboard took a copy)
        unchanged,    ///< nothing to do: no current program, a read-only one, the same name
        refused,      ///< the input is refused (an empty or taken name): the user may type again
        failed        ///< a file could not be named, read, written or deleted: nothing changed
    };

    Outcome outcome = Outcome::unchanged;
    juce::String message;

    static PresetCommandResult changed()                           { return { Outcome::changed, {} }; }
    static PresetCommandResult unchanged()                         { return { Outcome::unchanged, {} }; }
    static PresetCommandResult refused (const juce::String& why)   { return { Outcome::refused, why }; }
    static PresetCommandResult failed (const juce::String& why)    { return { Outcome::failed, why }; }

    bool operator== (const PresetCommandResult&) const = default;
};

/** The bank and preset files of one plug-in instance and the commands on them: create, rename and
    remove a bank; create, rename, remove and save a preset; choosing and stepping through the
    programs, reverting one, and copy and paste through a clipboard program.

    It asks nothing and shows nothing: a question the user must answer (a name, "remove it?",
    "discard the unsaved preset?") is the caller's, before it calls the command; the command gives
    back what it came to. It keeps no state of its own either, so the editor makes one for each
    command, on its processor and banks folder.

    Each bank lives in the file of its name in the banks folder (BankFiles). Several instances may
    hold one bank, so a command that rewrites a file reads it right before; the programs in memory
    change only once the files are in place. Banks and programs are touched under the processor's
    program lock (the host may restore a program on its own thread at any time), which is never
    held while the caller asks. Message thread only. */
class PresetLibrary
{
public:
    PresetLibrary (QVLZantheraKVAudioProcessor& processor, const Vantor::File& banksFolder);

    /** The current bank's current program, or nullptr when the bank or program index is not valid.
        With the program lock held. */
    static Vantor::Program* currentProgramOf (Vantor::ProgramBankAggregator& banks);

    //==============================================================================================
    // Single reads of the banks, each under the program lock.

    /** True when a bank here has that name (in any case). */
    bool isBankNameTaken (const juce::String& name) const;

    /** True when the current program holds edits that no file stores. */
    bool isCurrentProgramUnsaved() const;

    /** The current bank's name when it may be removed: it is not read-only and not the last. */
    std::optional<juce::String> removableBankName() const;

    /** The current bank's name when it may be renamed: it is not read-only. */
    std::optional<juce::String> renamableBankName() const;

    /** The current program's name when it may be renamed: it is not read-only. */
    std::optional<juce::String> renamableProgramName() const;

    /** The current program's name when it may be removed: it is not read-only and not the last of
        its bank. */
    std::optional<juce::String> removableProgramName() const;

    //==============================================================================================
    // The bank commands. Names come as typed, without leading and trailing blanks.

    /** A new bank of that name holding one program with the values the units run, written and made
        current; an unsaved program moves into it. Clears the undo history. */
    PresetCommandResult createBank (const juce::String& name);

    /** Deletes the file of the current bank, named bankName, then removes the bank and selects its
        neighbour. An unsaved current program goes with it. A file already gone counts as deleted. */
    PresetCommandResult removeBank (const juce::String& bankName);

    /** Writes the current bank (as stored, with the edited program current again) under the new
        name and deletes the old file. When the old file cannot be deleted, the new one is deleted
        again: one bank is never left in two files. */
    PresetCommandResult renameBank (const juce::String& oldName, const juce::String& newName);

    //==============================================================================================
    // The preset commands that rewrite the current bank's file. Each first takes up the host's
    // pending changes, so they are part of what is written.

    /** A new program of that name with the values the units run, current from now on; the program
        it was made from goes back to what it stores. Clears the undo history. */
    PresetCommandResult createPreset (const juce::String& name);

    /** Renames the current program (named oldName when the caller asked) in the file and here. */
    PresetCommandResult renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Removes the current program from the file and the bank; its neighbour becomes current. */
    PresetCommandResult removePreset();

    /** Stores the current program's values in the file. */
    PresetCommandResult savePreset();

    //==============================================================================================
    // Choosing, stepping, reverting, copy and paste: no file is written.

    /** True when bankIndex names a bank other than the current one. */
    bool isAnotherBank (int bankIndex) const;

    /** True when programIndex names a program of the current bank other than the current one. */
    bool isAnotherPreset (int programIndex) const;

    /** Makes the bank current: its current program plays. The program left is dropped when it is
        unsaved (the caller has asked), else reverted to what it stores. */
    PresetCommandResult selectBank (int bankIndex);

    /** Makes the program of the current bank current and plays it, leaving the previous one as
        selectBank does. */
    PresetCommandResult selectPreset (int programIndex);

    /** The program one step forward (+1) or back (-1) from the current one, round the bank; none
        when the bank has fewer than two. */
    std::optional<int> presetStepTarget (int direction) const;

    /** Reverts the current program to what it stores and plays it. */
    PresetCommandResult resetPreset();

    /** Copies the current program into clipboard: the first copy gives the clipboard its name and
        flags, later ones only their values. A program that may not be copied is left alone. */
    PresetCommandResult copyPreset (std::unique_ptr<Vantor::Program>& clipboard);

    /** Gives the current program the clipboard's values and plays it. */
    PresetCommandResult pastePreset (const Vantor::Program* clipboard);

    /** A failure the user can mend in the banks folder: what went wrong, then the folder's path. */
    static juce::String folderProblem (const char* what, const Vantor::File& banksFolder);

private:
    QVLZantheraKVAudioProcessor& processor;
    const Vantor::File banksFolder;

    /** The current bank's name when it is not read-only and, with atLeastTwo, not the last one. */
    std::optional<juce::String> writableBankName (bool atLeastTwo) const;

    /** The current program when it is not read-only and, with atLeastTwo, not the last of its
        bank. With the program lock held. */
    Vantor::Program* writableProgram (bool atLeastTwo) const;
};
