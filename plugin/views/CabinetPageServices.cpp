/*
 * Connects the cabinet page to the processor and to JUCE's dialogs. Reads come from the current
 * program's metadata, while a write is first checked according to its key and then passed to the
 * processor's change handler. A refused value comes back as a failure and goes no further. Both
 * dialogs block until the user answers.
 */
#include "plugin/views/CabinetPageServices.h"

#include "dsp/cabinet/CabSimulator.h"
#include "dsp/cabinet/UserImpulseResponse.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"

namespace
{
    // A value that is not a string, null included, becomes empty text, so both checks below
    // receive a string in every case.
    Vantor::String textOf (const Vantor::Variant& value)
    {
        return value.isString() ? value.getString() : Vantor::String ("");
    }
}

Vantor::Variant ProcessorCabinetPageServices::getMetadata (const Vantor::String& key)
{
    return processor.getCurrentProgramObject().getMetadataValue (key);
}

Vantor::Result ProcessorCabinetPageServices::setMetadata (const Vantor::String& key, const Vantor::Variant& value)
{
    using Processor = QVLZantheraKVAudioProcessor;

    if (key == Processor::irPathAKey || key == Processor::irPathBKey)
    {
        const Vantor::Result verdict = Vantor::UserImpulseResponse::validate (textOf (value));

        if (! verdict.ok)
            return verdict;
    }
    else if (key == Processor::internalCabinetAKey || key == Processor::internalCabinetBKey)
    {
        const Vantor::String name = textOf (value);

        if (! Vantor::CabSimulator::CabinetHandler::getInstance().hasBuiltInIR (name))
            return Vantor::Result::failure (Vantor::String ("Cabinet named '") + name + "' does not exist");
    }

    // Other keys reach this call without a check; a refused path or name has already returned
    // above.
    processor.onMetadataChanged (key, value);
    return Vantor::Result::success();
}

std::optional<juce::File> ProcessorCabinetPageServices::chooseFileToOpen (const juce::String& title,
                                                                          const juce::File& initialLocation,
                                                                          const juce::String& patterns)
{
    juce::FileChooser chooser (title, initialLocation, patterns);

    if (chooser.browseForFileToOpen())
        return chooser.getResult();

    return std::nullopt;
}

void ProcessorCabinetPageServices::showError (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, "OK");
}
