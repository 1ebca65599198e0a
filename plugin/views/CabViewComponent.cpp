/*
 * Lets the user choose a chain's cabinet and set its microphone and small knobs, with the state
 * held in host parameters and metadata. refreshFromProcessor reads both and updates knobs, pad and
 * menu without notification. Knob moves go out through the attachments, pad drags through
 * sendGesture, and menu choices through comboBoxChanged, which writes the metadata and the cabinet
 * model parameter. rebuildCabinetMenu derives the menu from the stored state, so calling it also
 * takes back a choice that failed. The alert and the chooser may destroy the page while they are
 * open, so code after them checks for that first.
 */
#include "plugin/views/CabViewComponent.h"

#include "dsp/cabinet/CabSimulator.h"
#include "framework/core/ArraySorting.h"
#include "framework/core/DirectoryIterator.h"
#include "framework/core/HashMap.h"
#include "plugin/controls/PluginResourceLoader.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "plugin/views/CabViewLayout.h"

#include <cmath>
#include <mutex>

namespace
{
    using Vantor::PluginResourceLoader;
    namespace CabViewLayout = Vantor::CabViewLayout;

    constexpr int selectorWidth = 240, selectorHeight = 24, stepButtonSize = 24, selectorCentreY = 28;
    constexpr float smallKnobScale = 0.33f;
    constexpr float dimmedAlpha = 0.4f;
    constexpr int microphoneDragRange = 80;     // pixels for a full change of 1

    // Entry k of the table below belongs to knobs[k], labels[k] and the SmallKnob with value k, so
    // the table, both arrays and the enum must keep one order. The double-click value is in the
    // units that formatValue takes: 0.0 reads as 10 Hz on the HPF knob.
    struct SmallKnobPlace
    {
        juce::Point<int> knobCentre, labelCentre;
        double doubleClickValue;
    };

    // Mic Z, Mic W, Resonance, HPF, LPF.
    constexpr std::array<SmallKnobPlace, CabViewComponent::numSmallKnobs> smallKnobPlaces
    {{
        { CabViewLayout::smallKnobCentres[0], { 153, 83 },  0.0 },
        { CabViewLayout::smallKnobCentres[1], { 153, 125 }, 0.0 },
        { CabViewLayout::smallKnobCentres[2], { 153, 166 }, 0.0 },
        { CabViewLayout::smallKnobCentres[3], { 153, 208 }, 0.0 },
        { CabViewLayout::smallKnobCentres[4], { 153, 249 }, 1.0 },
    }};

    const juce::String invalidFileTitle ("Error");
    const juce::String invalidFileMessage ("The selected audio file format is not valid for this plug-in.");
    const juce::String chooserTitle ("Select an Impulse Response file to load...");
    // GTK's patterns behind the native chooser match case on Linux; the menu ignores it.
    const juce::String chooserPatterns ("*.wav;*.WAV");

    juce::String toJuce (const Vantor::String& text)    { return text.toJuceString(); }
    Vantor::String toVantor (const juce::String& text)  { return Vantor::String (text.toRawUTF8()); }

    // A variant that holds no string reads as empty text, so callers need only one test for a
    // missing entry.
    juce::String textOf (const Vantor::Variant& value)
    {
        return value.isString() ? toJuce (value.getString()) : juce::String();
    }

    /** v with one decimal: v x 10, plus 0.5, truncated. */
    juce::String oneDecimal (double v)
    {
        // For 22.46 this is 225.1 cut to 225, which prints as 22.5. The split into whole and tenth
        // works for non-negative values only, which formatValue supplies as long as its knob value
        // is not negative.
        const int tenths = static_cast<int> (v * 10.0 + 0.5);
        return juce::String (tenths / 10) + "." + juce::String (tenths % 10);
    }

}

//==================================================================================================
CabViewComponent::CabViewComponent (QVLZantheraKVAudioProcessor& owner, int index, const juce::String& componentName,
                                    std::shared_ptr<DialogService> dialogService, std::shared_ptr<FileChooserService> chooser,
                                    std::shared_ptr<CabinetMetadata> metadataAccess)
    : juce::Component (componentName),
      processor (owner),
      cabinetIndex (index),
      dialogs (dialogService != nullptr ? std::move (dialogService) : std::make_shared<AlertWindowDialogService>()),
      fileChooser (chooser != nullptr ? std::move (chooser) : std::make_shared<NativeFileChooserService>()),
      metadata (metadataAccess != nullptr ? std::move (metadataAccess) : std::make_shared<ProcessorCabinetMetadata> (owner)),
      background (PluginResourceLoader::getImage ("CabView.png")),
      micZKnob (PluginResourceLoader::getImage ("KnobGate.png"), 129, false, {}),
      micWKnob (PluginResourceLoader::getImage ("KnobGate.png"), 129, false, {}),
      resonanceKnob (PluginResourceLoader::getImage ("KnobGate.png"), 129, false, {}),
      hpfKnob (PluginResourceLoader::getImage ("KnobGate.png"), 129, false, {}),
      lpfKnob (PluginResourceLoader::getImage ("KnobGate.png"), 129, false, {}),
      microphoneKnob (PluginResourceLoader::getImage ("KnobMicrophone.png"), 16, true, {})
{
    addAndMakeVisible (nextCabinetButton);
    addAndMakeVisible (previousCabinetButton);

    for (auto* knob : knobs)
        addAndMakeVisible (*knob);

    // The labels come after the knobs so that they lie in front of them, and they start hidden.
    for (auto* label : labels)
        addChildComponent (*label);

    addAndMakeVisible (pointer);
    addAndMakeVisible (microphoneKnob);
    addAndMakeVisible (cabinetSelector);

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        // The formatter captures this copy by value because it runs long after the loop has ended.
        const auto knob = static_cast<SmallKnob> (k);
        knobs[k]->addListener (this);
        knobs[k]->setDoubleClickReturnValue (true, smallKnobPlaces[k].doubleClickValue, juce::ModifierKeys::altModifier);
        knobAttachments.add (*knobs[k], parameter (parameterIndexOf (knob)), labels[k],
                             [knob] (double knobValue) { return formatValue (knob, knobValue); });
    }

    cabinetSelector.addListener (this);

    // The pad's drags and double-clicks are the page's, wherever they start.
    pointer.setInterceptsMouseClicks (false, false);
    // Both serve as displays only: mouseDown finds them by their bounds, and the microphone's
    // picture follows Mic W in refreshFromProcessor.
    microphoneKnob.setInterceptsMouseClicks (false, false);

    nextCabinetButton.setButtonText (">");
    previousCabinetButton.setButtonText ("<");

    nextCabinetButton.onClick = [this] { selectNextCabinet(); };
    previousCabinetButton.onClick = [this] { selectPreviousCabinet(); };
    // A rebuild on click lists the IR file's folder again, so the menu picks up files added or
    // removed since the last one.
    cabinetSelector.onClick = [this] { rebuildCabinetMenu(); };

    rebuildCabinetMenu();
    setSize (width, height);
}

CabViewComponent::~CabViewComponent() = default;

//==================================================================================================
juce::AudioProcessorParameter& CabViewComponent::parameter (int index) const
{
    // The index must name an existing parameter, since the entry is dereferenced unchecked.
    return *processor.getParameters()[index];
}

float CabViewComponent::valueOf (int index) const
{
    return parameter (index).getValue();
}

// Each call is a gesture of its own. A drag on the pad therefore sends a whole gesture per written
// parameter for every mouse move, unlike the small knobs, whose drag start and end are passed to
// the attachments.
void CabViewComponent::sendGesture (int index, float value)
{
    Vantor::HostParameterAttachment (parameter (index)).setValueAsCompleteGesture (value);
}

int CabViewComponent::parameterIndexOf (SmallKnob knob) const noexcept
{
    switch (knob)
    {
        case SmallKnob::micZ:      return getMicZIndex();
        case SmallKnob::micW:      return getMicWIndex();
        case SmallKnob::resonance: return getResonanceIndex();
        case SmallKnob::hpf:       return getHpfIndex();
        case SmallKnob::lpf:       return getLpfIndex();
    }

    return getMicZIndex();
}

// Turns a name used within this page into the processor's key for this chain. Index 0 means chain
// A and any other index chain B. Only the three names tested here are known, so a new kind of
// entry needs its own branch.
Vantor::String CabViewComponent::getMetadataKey (const Vantor::String& name) const
{
    using Processor = QVLZantheraKVAudioProcessor;
    const bool chainA = cabinetIndex == 0;

    if (name == "IRPath")
        return chainA ? Processor::irPathAKey : Processor::irPathBKey;

    if (name == "InternalCabinet")
        return chainA ? Processor::internalCabinetAKey : Processor::internalCabinetBKey;

    if (name == "AmpLock")
        return chainA ? Processor::ampCabinetALockedKey : Processor::ampCabinetBLockedKey;

    return Vantor::String ("");
}

juce::String CabViewComponent::metadataText (const char* name) const
{
    return textOf (metadata->getMetadata (getMetadataKey (name)));
}

// The result of the write is dropped here. Writes of IRPath call the metadata object directly
// instead, because a refused file has to raise the alert and must not switch the cabinet model.
void CabViewComponent::setMetadata (const char* name, const Vantor::Variant& value)
{
    metadata->setMetadata (getMetadataKey (name), value);
}

juce::Point<float> CabViewComponent::clampToPadCircle (float x, float y)
{
    // The pad's 0 to 1 square is mapped to -1 to 1 around its centre, so the allowed circle has
    // radius 1. Points inside it come back unchanged.
    const float gx = 2.0f * (x - 0.5f);
    const float gy = 2.0f * (y - 0.5f);

    if (std::sqrt (gx * gx + gy * gy) <= 1.0f)
        return { x, y };

    // A point outside keeps its direction and moves onto the rim. For (1, 1) both offsets are 1,
    // the length is about 1.41 and the angle 45 degrees, so the result is about (0.854, 0.854).
    float a = gy == 0.0f ? 0.0f : std::atan2 (gy, gx);

    if (a < 0.0f)
        a += 6.2831855f;

    return { (std::cos (a) + 1.0f) * 0.5f, (std::sin (a) + 1.0f) * 0.5f };
}

// Turns a knob value of 0 to 1 into its read-out. At 0.5 the percent knobs show 50%, Mic W 22.5,
// HPF 205 Hz and LPF 14.0 KHz. Percent and Hz are truncated, so 0.999 still reads 99%.
juce::String CabViewComponent::formatValue (SmallKnob knob, double v)
{
    switch (knob)
    {
        case SmallKnob::micZ:
        case SmallKnob::resonance: return juce::String (static_cast<int> (v * 100.0)) + "%";
        case SmallKnob::micW:      return oneDecimal (v * 45.0);
        case SmallKnob::hpf:       return juce::String (static_cast<int> (v * 390.0 + 10.0)) + " Hz";
        case SmallKnob::lpf:       return oneDecimal (v * 16.05 + 6.0) + " KHz";
    }

    return {};
}

//==================================================================================================
void CabViewComponent::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImageWithin (background, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred);
}

void CabViewComponent::placePointer (juce::Point<float> clamped)
{
    // The pad is 360 pixels wide and high with its corner at (292, 70); the position (0.5, 0.5)
    // lands at (472, 250). mouseDrag uses the same numbers in reverse, so a change here has to be
    // made there as well.
    pointer.setCentrePosition (static_cast<int> (360.0f * clamped.x + 292.0f), static_cast<int> (360.0f * clamped.y + 70.0f));
}

void CabViewComponent::resized()
{
    microphoneKnob.setTransform (PluginResourceLoader::getHalfScaleTransform());

    // The scale has to be set before the centres below, because setCentrePosition converts the
    // point through the transform in force. At 0.33, a centre at 100 on the page is about 303 in
    // the knob's own coordinates.
    for (auto* knob : knobs)
        knob->setTransform (juce::AffineTransform::scale (smallKnobScale));

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        knobs[k]->setCentrePosition (smallKnobPlaces[k].knobCentre);
        labels[k]->setCentrePosition (smallKnobPlaces[k].labelCentre);
    }

    const float z = valueOf (getMicZIndex());
    const auto clamped = clampToPadCircle (valueOf (getMicXIndex()), valueOf (getMicYIndex()));

    // The first refresh places both again by its own formula (the caches stay unset here).
    microphoneKnob.setCentrePosition (static_cast<int> (120.0f * clamped.x + 835.0f), static_cast<int> (40.0f * z + 155.0f));
    placePointer (clamped);

    // The selector is sized before the step buttons are placed, since their positions depend on
    // its width. With 240 pixels their centres lie 120 + 16 = 136 pixels from the middle, and a 24
    // pixel button leaves a gap of 4.
    cabinetSelector.setSize (selectorWidth, selectorHeight);
    cabinetSelector.setCentrePosition (getWidth() / 2, selectorCentreY);
    previousCabinetButton.setSize (stepButtonSize, stepButtonSize);
    previousCabinetButton.setCentrePosition (getWidth() / 2 - cabinetSelector.getWidth() / 2 - 16, selectorCentreY);
    nextCabinetButton.setSize (stepButtonSize, stepButtonSize);
    nextCabinetButton.setCentrePosition (getWidth() / 2 + cabinetSelector.getWidth() / 2 + 16, selectorCentreY);
}

void CabViewComponent::refreshFromProcessor()
{
    const juce::String internalCabinet = metadataText ("InternalCabinet");
    const juce::String irPath = metadataText ("IRPath");
    const float m = valueOf (getCabModelIndex());

    // This covers the five small knobs. The microphone picture has no attachment and is set by
    // hand further down.
    knobAttachments.refresh();

    const auto clamped = clampToPadCircle (valueOf (getMicXIndex()), valueOf (getMicYIndex()));
    const float z = valueOf (getMicZIndex());
    const float w = valueOf (getMicWIndex());

    microphoneKnob.setValue (w, juce::dontSendNotification);

    // Exact comparison is enough, because unchanged parameters give the same floats again. The
    // pointer and the microphone move only when one of these three differs from the last
    // placement, so most idle ticks cause no layout work.
    if (z != lastMicZ || clamped.y != lastPointerY || clamped.x != lastPointerX)
    {
        placePointer (clamped);
        lastPointerY = clamped.y;
        lastPointerX = clamped.x;
        // Mic X shifts the picture by up to 120 pixels sideways and Mic Z by up to 40 pixels down:
        // z = 0.5 puts its centre at y = 200. Mic Y shows on the pad only.
        microphoneKnob.setCentrePosition (static_cast<int> (120.0f * clamped.x + 725.0f), static_cast<int> (40.0f * z + 180.0f));
        lastMicZ = z;
    }

    // An external file makes the renderer's microphone irrelevant; its controls stay usable.
    const float alpha = m >= 0.5f ? dimmedAlpha : 1.0f;
    micZKnob.setAlpha (alpha);
    micWKnob.setAlpha (alpha);
    microphoneKnob.setAlpha (alpha);
    pointer.setAlpha (alpha);

    // A rebuild would clear the items under an open menu. The remembered values stay as they are
    // on this path, so a change that arrives meanwhile is still noticed by the first refresh after
    // the menu closes.
    if (cabinetSelector.isPopupActive())
        return;

    // The rebuild reads a folder from disk, so it is skipped while nothing that the menu shows as
    // chosen has changed. Only this method updates the remembered values; a choice made on the
    // page therefore causes one more rebuild at the next refresh.
    if (internalCabinet == lastInternalCabinet && irPath == lastIRPath && m == lastCabModel)
        return;

    rebuildCabinetMenu();
    lastInternalCabinet = internalCabinet;
    lastIRPath = irPath;
    lastCabModel = m;
}

//==================================================================================================
void CabViewComponent::sliderValueChanged (juce::Slider* slider)
{
    knobAttachments.sliderValueChanged (slider);
}

void CabViewComponent::sliderDragStarted (juce::Slider* slider)
{
    knobAttachments.sliderDragStarted (slider);
}

void CabViewComponent::sliderDragEnded (juce::Slider* slider)
{
    knobAttachments.sliderDragEnded (slider);
}

//==================================================================================================
void CabViewComponent::mouseDown (const juce::MouseEvent& event)
{
    // The event may come from a child, so its position is first converted to page coordinates.
    // getBoundsInParent includes the transform and gives the area that the scaled microphone
    // really covers. Where the two overlap, the pointer wins.
    const auto position = event.getEventRelativeTo (this).getPosition();
    const bool onPointer = pointer.getBoundsInParent().contains (position);
    const bool onMicrophone = ! onPointer && microphoneKnob.getBoundsInParent().contains (position);

    if (! onPointer && ! onMicrophone)
        return;

    // Microphone and Mic W drags add the total distance to these starting values, not to the last
    // value sent. Going back to the starting pixel thus restores the starting value.
    dragStartX = valueOf (getMicXIndex());
    dragStartY = valueOf (getMicYIndex());
    dragStartZ = valueOf (getMicZIndex());
    dragStartW = valueOf (getMicWIndex());

    // The left button drags whichever of the two was hit; the right button changes Mic W on
    // either.
    if (event.mods.isLeftButtonDown())
        (onPointer ? draggingPointer : draggingMicrophone) = true;
    else if (event.mods.isRightButtonDown())
        draggingMicW = true;
}

void CabViewComponent::mouseDrag (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    const auto limitedDistance = [] (int pixels)
    {
        // Forty pixels give 0.5 and eighty or more give 1, with the sign showing the direction.
        return static_cast<float> (juce::jlimit (-microphoneDragRange, microphoneDragRange, pixels))
               / static_cast<float> (microphoneDragRange);
    };

    if (draggingMicrophone)
    {
        const float dx = limitedDistance (e.getDistanceFromDragStartX());
        const float dy = limitedDistance (e.getDistanceFromDragStartY());
        // Dragging down raises Mic Z: from 0.25, a move of 40 pixels down gives 0.75.
        sendGesture (getMicZIndex(), juce::jlimit (0.0f, 1.0f, dragStartZ + dy));

        // X moves only while the position stays on the pad at the press's Y.
        const float x = juce::jlimit (0.0f, 1.0f, dragStartX + dx);
        // With a starting Y of 0.9, gy is 0.8 and gx may reach 0.6 either way, so X is sent only
        // between about 0.2 and 0.8. Beyond that it keeps the last value sent instead of sliding
        // along the rim.
        const float gx = 2.0f * x - 1.0f, gy = 2.0f * dragStartY - 1.0f;

        if (std::sqrt (gx * gx + gy * gy) <= 1.0f)
            sendGesture (getMicXIndex(), x);
    }
    else if (draggingMicW)
    {
        const float dy = limitedDistance (e.getDistanceFromDragStartY());
        // The sign is reversed here, so dragging up raises Mic W: 20 pixels up add 0.25.
        sendGesture (getMicWIndex(), juce::jlimit (0.0f, 1.0f, dragStartW - dy));
    }
    else if (draggingPointer)
    {
        // Unlike the microphone, the pointer follows the mouse position itself. Its place on the
        // page is the press point plus the distance moved, and x = 472 gives 180 / 360 = 0.5. The
        // result is clamped to the circle before both parts are sent, so a mouse in the upper
        // right corner leaves the pointer on the rim.
        const int x = e.getMouseDownX() + e.getDistanceFromDragStartX();
        const int y = juce::jlimit (0, 312, e.getMouseDownY() + e.getDistanceFromDragStartY());
        const float px = x > 652 ? 1.0f : x < 292 ? 0.0f : static_cast<float> (x - 292) / 360.0f;
        const float py = y > 430 ? 1.0f : y < 70 ? 0.0f : static_cast<float> (y - 70) / 360.0f;
        const auto clamped = clampToPadCircle (px, py);
        sendGesture (getMicXIndex(), clamped.x);
        sendGesture (getMicYIndex(), clamped.y);
    }
}

void CabViewComponent::mouseUp (const juce::MouseEvent&)
{
    draggingMicrophone = draggingPointer = draggingMicW = false;
}

void CabViewComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).getPosition();

    if (! pointer.getBoundsInParent().contains (position) && ! microphoneKnob.getBoundsInParent().contains (position))
        return;

    // The defaults go out as four separate gestures. Nothing is moved here; the next refresh puts
    // the pointer's centre at (400, 250).
    sendGesture (getMicXIndex(), 0.3f);
    sendGesture (getMicYIndex(), 0.5f);
    sendGesture (getMicZIndex(), 0.0f);
    sendGesture (getMicWIndex(), 0.0f);
}

//==================================================================================================
void CabViewComponent::rebuildCabinetMenu()
{
    // Clearing and selecting without notification is needed throughout this method, otherwise a
    // rebuild would reach comboBoxChanged and be taken for the user's choice.
    cabinetSelector.clear (juce::dontSendNotification);
    cabinetSelector.setTextWhenNothingSelected ("Select a cabinet...");
    cabinetSelector.addSectionHeading ("Internal cabinets");

    const juce::String current = metadataText ("InternalCabinet");
    const float m = valueOf (getCabModelIndex());
    const bool builtInMode = m < 0.5f;

    const auto& store = Vantor::CabSimulator::CabinetHandler::getInstance();
    const auto& categories = store.getCategories();

    Vantor::HashMap<Vantor::String, juce::PopupMenu> subMenus { 16, 0.75f };
    Vantor::Array<Vantor::String> categoryNames;

    for (int32_t c = 0; c < categories.size(); ++c)
    {
        // Every category gets its menu up front, so the loop over the entries can fill them in any
        // order while categoryNames keeps the order for display.
        subMenus.set (categories[c], juce::PopupMenu());
        categoryNames.append (categories[c]);
    }

    int selectedBuiltInId = 0;
    int tickedCategory = -1;
    int i = 0;

    for (const auto& entry : store.getBuiltInIRs())
    {
        const juce::String key = toJuce (entry.key);
        const Vantor::String& category = entry.value->category;
        const juce::String text = key + " - " + toJuce (entry.value->name);
        // The id encodes the entry's position in the store, and comboBoxChanged counts through the
        // same store to find it again. The count must therefore go up for every entry, even one
        // whose category is unknown and which gets no menu item.
        const int id = firstBuiltInItemId + i++;

        if (category.isEmpty())
            cabinetSelector.addItem (text, id);
        else if (subMenus.contains (category))
            subMenus.get (category).addItem (id, text, true, key == current);

        if (key == current)
        {
            selectedBuiltInId = id;

            // The category is ticked only while the built-in renderer is in use, whereas the entry
            // inside it is ticked in both modes.
            if (builtInMode && ! category.isEmpty())
                tickedCategory = categoryNames.indexOf (category);
        }
    }

    if (! categoryNames.isEmpty())
    {
        cabinetSelector.addSectionHeading ("Internal IRs");

        for (int c = 0; c < categoryNames.size(); ++c)
            cabinetSelector.getRootMenu()->addSubMenu (toJuce (categoryNames[c]), subMenus.get (categoryNames[c]), true,
                                                       std::unique_ptr<juce::Drawable>(), c == tickedCategory, 0);
    }

    if (builtInMode && selectedBuiltInId != 0)
        cabinetSelector.setSelectedId (selectedBuiltInId, juce::dontSendNotification);

    cabinetSelector.addSectionHeading ("External IRs");
    cabinetSelector.addItem ("Load...", loadItemId);
    cabinetSelector.addSeparator();

    const juce::String path = metadataText ("IRPath");
    const Vantor::File file (toVantor (path));
    const bool fileExists = path.isNotEmpty() && file.existsAsFile();

    // The list is replaced only if the stored file exists. Otherwise the files of the last listing
    // stay in the menu and can still be chosen.
    if (fileExists)
    {
        externalIRFiles.clear (16);

        for (Vantor::DirectoryIterator entries (file.getParentDirectory()); entries.hasNext();)
        {
            const Vantor::File candidate = entries.next();

            if (candidate.existsAsFile() && candidate.getFileExtension (true).equalsIgnoreCase (".wav"))
                externalIRFiles.append (candidate);
        }

        // The guard also keeps an empty list from passing -1 as its last index. The order set here
        // gives the item ids below and the sequence in which stepCabinet moves.
        if (externalIRFiles.size() >= 2)
            externalIRFiles.sort (Vantor::File::CaseInsensitiveTypeAndNameComparator::getInstance(), 0,
                                  externalIRFiles.size() - 1, true);
    }

    int fileInUse = -1;

    for (int j = 0; j < externalIRFiles.size(); ++j)
    {
        cabinetSelector.addItem (toJuce (externalIRFiles[j].getFileName (false)), firstFileItemId + j);

        if (fileExists && externalIRFiles[j] == file)
            fileInUse = j;
    }

    // If the file in use is not among the listed ones, nothing is selected and the box shows its
    // placeholder text.
    if (! builtInMode && fileInUse >= 0)
        cabinetSelector.setSelectedId (firstFileItemId + fileInUse, juce::dontSendNotification);

    // The red warning needs three things at once: external mode, a stored path and no file there.
    // In built-in mode a missing file does not matter, so the box stays white.
    if (fileExists || builtInMode || path.isEmpty())
    {
        cabinetSelector.setTooltip ({});
        cabinetSelector.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    }
    else
    {
        // A program from elsewhere names a file this machine lacks.
        cabinetSelector.setTooltip ("Error loading IR from path:\n" + path + ".\nCheck if the file exists on your drive");
        cabinetSelector.setColour (juce::ComboBox::textColourId, juce::Colours::red);
        cabinetSelector.setText (toJuce (file.getFileName (false)), juce::dontSendNotification);
    }
}

//==================================================================================================
CabViewComponent::ProgramIdentity CabViewComponent::currentProgramIdentity() const
{
    // The indices and names are copied while the lock is held, so the identity can be compared
    // later without it. The names tell programs apart even where both indices are equal.
    const std::scoped_lock lock (processor.getProgramLock());
    const auto& banks = processor.getProgramBanks();
    const auto& bank = banks.getCurrentBank();
    return { banks.getCurrentBankIndex(), bank.getCurrentProgramIndex(), toJuce (bank.getName()),
             toJuce (processor.getCurrentProgramObject().getName()) };
}

// Returns false when the page was destroyed while the alert was open; the caller must then return
// without touching a member. Otherwise the menu is rebuilt, and the box goes back to the cabinet
// that is still stored.
bool CabViewComponent::showInvalidFileAlert()
{
    const juce::Component::SafePointer<CabViewComponent> page (this);
    const auto keep = dialogs;      // the alert's loop may close the page

    keep->showError (DialogDescription::error (invalidFileTitle, invalidFileMessage));

    if (page == nullptr)
        return false;

    rebuildCabinetMenu();
    return true;
}

void CabViewComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != &cabinetSelector)
        return;

    const int id = cabinetSelector.getSelectedId();

    // File ids are tested first, so the ids of the built-in entries and of the load item must all
    // lie below firstFileItemId.
    if (id >= firstFileItemId)
    {
        const int j = id - firstFileItemId;

        if (j >= externalIRFiles.size())
            return;

        // The path is written first because this write can be refused. Only an accepted file
        // switches the model to external, so a refusal leaves the chain on what it played before.
        const Vantor::Result result = metadata->setMetadata (getMetadataKey ("IRPath"), Vantor::Variant (externalIRFiles[j].getFullPathName()));

        if (! result.ok)
        {
            showInvalidFileAlert();
            return;
        }

        Vantor::HostParameterAttachment (parameter (getCabModelIndex())).setValueOutsideGesture (1.0f);
        setMetadata ("AmpLock", Vantor::Variant (false));
    }
    else if (id == loadItemId)
    {
        chooseFileToLoad();
    }
    else if (id >= firstBuiltInItemId)
    {
        const int number = id - firstBuiltInItemId;
        int i = 0;

        for (const auto& entry : Vantor::CabSimulator::CabinetHandler::getInstance().getBuiltInIRs())
        {
            // Counts in the store's order, just as rebuildCabinetMenu did when it gave out the
            // ids.
            if (i++ != number)
                continue;

            // The renderer first, then its cabinet: the chain never plays a file it left.
            Vantor::HostParameterAttachment (parameter (getCabModelIndex())).setValueOutsideGesture (0.0f);
            setMetadata ("InternalCabinet", Vantor::Variant (entry.key));
            setMetadata ("AmpLock", Vantor::Variant (false));
            break;
        }
    }
}

void CabViewComponent::chooseFileToLoad()
{
    const Vantor::Variant pathValue = metadata->getMetadata (getMetadataKey ("IRPath"));
    juce::File startFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (pathValue.isString())
    {
        const juce::String path = toJuce (pathValue.getString());

        // A stored path may come from another system and not be absolute here. It is tested before
        // a juce::File is made of it, and if its folder is missing the documents folder remains.
        if (juce::File::isAbsolutePath (path) && juce::File (path).getParentDirectory().isDirectory())
            startFolder = juce::File (path).getParentDirectory();
    }

    const juce::Component::SafePointer<CabViewComponent> page (this);
    // Taken before the chooser opens, to be compared with the state after it closes.
    const ProgramIdentity before = currentProgramIdentity();
    const auto keep = fileChooser;  // the chooser's loop may close the page

    const std::optional<juce::File> chosen = keep->chooseFileToOpen (chooserTitle, startFolder, chooserPatterns);

    if (page == nullptr)
        return;

    // The host may have changed the program while the chooser was open: then the choice is dropped.
    if (chosen.has_value() && currentProgramIdentity() == before)
    {
        const Vantor::String chosenPath = toVantor (chosen->getFullPathName());

        if (metadata->setMetadata (getMetadataKey ("IRPath"), Vantor::Variant (chosenPath)).ok)
        {
            cabinetSelector.setText (chosen->getFileNameWithoutExtension(), juce::dontSendNotification);
            Vantor::HostParameterAttachment (parameter (getCabModelIndex())).setValueOutsideGesture (1.0f);
            setMetadata ("AmpLock", Vantor::Variant (false));
        }
        else if (! showInvalidFileAlert())
        {
            return;
        }
    }

    // Also reached after a cancelled or dropped choice: the box then has "Load..." selected, and
    // the rebuild puts the current cabinet back.
    rebuildCabinetMenu();
}

void CabViewComponent::selectNextCabinet()
{
    stepCabinet (1);
}

void CabViewComponent::selectPreviousCabinet()
{
    stepCabinet (-1);
}

void CabViewComponent::stepCabinet (int direction)
{
    if (valueOf (getCabModelIndex()) >= 0.5f)
    {
        const Vantor::File file (toVantor (metadataText ("IRPath")));
        const int count = externalIRFiles.size();
        const int j = externalIRFiles.indexOf (file);

        if (j >= 0 && count >= 2)
        {
            // Steps wrap at both ends: with three files, next from index 2 goes to 0 and previous
            // from 0 goes to 2. A file that is not in the list gives j = -1 and no step is made.
            const int target = direction > 0 ? (j + 1 < count ? j + 1 : 0)
                                             : (j > 0 ? j - 1 : count - 1);

            if (metadata->setMetadata (getMetadataKey ("IRPath"), Vantor::Variant (externalIRFiles[target].getFullPathName())).ok)
                cabinetSelector.setSelectedId (firstFileItemId + target, juce::dontSendNotification);
            else if (! showInvalidFileAlert())
                return;
        }
    }
    else
    {
        const int count = Vantor::CabSimulator::CabinetHandler::getInstance().getBuiltInIRs().size();
        const int n = Vantor::BuiltInCabinet::numberInName (Vantor::String (metadataText ("InternalCabinet").toRawUTF8()));
        // Built-in cabinets count from 1. With a count of 5, next from 5 goes to 1, and previous
        // from 1, or from any number below 2, goes to 5.
        const int target = direction > 0 ? (n < count ? n + 1 : 1)
                                         : (n < 2 ? count : n - 1);
        setMetadata ("InternalCabinet", Vantor::Variant (Vantor::BuiltInCabinet::number (target).getName()));
    }

    setMetadata ("AmpLock", Vantor::Variant (false));
    rebuildCabinetMenu();
}
