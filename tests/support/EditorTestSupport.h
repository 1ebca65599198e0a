#pragma once

// Support for tests of the plug-in's editor, all without a display. Link the test suite with
// vantor_plugin and vantor_artwork_manifest (which names the probe archive the build draws).

#include "framework/core/Platform.h"
#include "framework/model/PluginProperties.h"
#include "plugin/controls/PluginResourceLoader.h"
#include "tools/artwork/ArtworkManifest.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vantor::Testing
{
    inline juce::String toJuce (const Vantor::String& text)
    {
        return juce::String::fromUTF8 (text.toUTF8(), static_cast<int> (text.getNumBytes (false)));
    }

    /** The plug-in's resources folder, as the loader finds it. */
    inline juce::File resourcesFolder()
    {
        return juce::File (toJuce (PluginProperties::getInstance().getResourcesFolder().getFullPathName()));
    }

    /** Where the loader looks for the archive of that name. */
    inline juce::File archiveFileFor (const juce::String& archiveName)
    {
        return resourcesFolder().getChildFile (archiveName + "." + toJuce (PluginProperties::getInstance().getResourceFileExtension()));
    }

    /** One per test executable: JUCE's GUI classes set up once (no display is needed), every
        special folder moved under a fresh temporary root, and the probe artwork installed as the
        editor's archive before anything asks the loader for an image. */
    class EditorTestEnvironment : public ::testing::Environment
    {
    public:
        /** archiveToInstall: the archive the editor reads, the probe artwork unless a suite needs
            another (the loader keeps the first archive it reads for the life of the process). */
        /** Where the archive is put: the folder the plug-in installs into, or a system data
            folder (the last of the search path) while the user's data folder and an earlier
            system folder exist, writable and empty, as after an install by root. */
        enum class Place { installFolder, systemFolder };

        explicit EditorTestEnvironment (juce::String archiveToInstall = VANTOR_PROBE_ARCHIVE, Place placeToUse = Place::installFolder)
            : archiveSource (std::move (archiveToInstall)), place (placeToUse)
        {
        }

        /** The archive file this environment put in place. */
        static juce::File& installedArchive()
        {
            static juce::File file;
            return file;
        }

        void SetUp() override
        {
            // ctest runs every test as its own process, many at once: each needs a root no other
            // process can pick (a "non-existent" name checked first is shared by two processes that
            // look at the same moment, and the first to finish deletes the other's archive).
            std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("vantor-editor-tests-XXXXXX").getFullPathName().toStdString();
            ASSERT_NE (::mkdtemp (pattern.data()), nullptr) << pattern;
            root = juce::File (juce::String (pattern));
            ::setenv (Platform::specialFolderRootVariable, root.getFullPathName().toRawUTF8(), 1);

            juce::File archive = archiveFileFor (PluginResourceLoader::archiveName);

            if (place == Place::systemFolder)
            {
                ASSERT_TRUE (root.getChildFile ("home/.local/share").createDirectory().wasOk());
                ASSERT_TRUE (root.getChildFile ("usr/local/share").createDirectory().wasOk());
                archive = root.getChildFile ("usr/share/QVL/Zanthera/Brennick Solvane/Resources")
                              .getChildFile (juce::String (PluginResourceLoader::archiveName) + ".rsc");
            }

            installedArchive() = archive;
            ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (juce::File (archiveSource).copyFileTo (archive)) << archiveSource;

            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            addStandInDisplay();
        }

        /** Without an X server JUCE finds no display, and code that places windows (popup menus)
            dereferences the display it asks for. A 1920 x 1080 stand-in at scale 1 lets such code
            run; the windows themselves must still go into a parent component (see
            HeadlessMenusLookAndFeel), since no peer can be made. */
        static void addStandInDisplay()
        {
            auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

            if (! displays.displays.isEmpty())
                return;

            juce::Displays::Display display {};
            display.isMain = true;
            display.totalArea = display.userArea = { 0, 0, 1920, 1080 };
            display.scale = 1.0;
            display.dpi = 96.0;
            displays.displays.add (display);
        }

        void TearDown() override
        {
            gui.reset();
            root.deleteRecursively();
        }

    private:
        juce::String archiveSource;
        Place place;
        juce::File root;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    };

    /** What a pixel of probe artwork says (an invalid code off the artwork). */
    inline Artwork::ProbeCode probeAt (const juce::Image& image, int x, int y)
    {
        if (! image.isValid() || ! image.getBounds().contains (x, y))
            return {};

        return Artwork::decodeProbeColour (image.getPixelAt (x, y).getARGB());
    }

    /** The manifest entry of that name; the test fails at once when there is none. */
    inline const Artwork::Entry& artworkEntry (std::string_view name)
    {
        const int index = Artwork::indexOf (name);
        EXPECT_GE (index, 0) << name;
        return Artwork::entries[static_cast<std::size_t> (index < 0 ? 0 : index)];
    }

    //==============================================================================================
    // Pictures

    /** The component and its children as drawn at that scale: with scale 2 each logical pixel
        becomes two by two, as on a 2x display. */
    inline juce::Image snapshotOf (juce::Component& component, float scale = 1.0f)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    }

    /** The probe code at the middle of a component's drawing (scale 1). */
    inline Artwork::ProbeCode probeAtCentreOf (juce::Component& component)
    {
        const juce::Image picture = snapshotOf (component);
        return probeAt (picture, picture.getWidth() / 2, picture.getHeight() / 2);
    }

    /** One frame of a strip, cut out as its own image. */
    inline juce::Image frameOf (const juce::Image& strip, int frame, int numFrames)
    {
        const int height = strip.getHeight() / numFrames;
        return strip.getClippedImage ({ 0, frame * height, strip.getWidth(), height }).createCopy();
    }

    /** Whether the area of the picture starting at origin holds exactly the pixels of the frame. */
    inline bool holdsPixelForPixel (const juce::Image& picture, juce::Point<int> origin, const juce::Image& frame)
    {
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
                if (picture.getPixelAt (origin.x + x, origin.y + y) != frame.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** Popup menus need a window of their own, which needs a display. Under this look and feel a
        combo box opens its list as a child of the given component instead, so lists open, show
        their items and close without one. */
    class HeadlessMenusLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit HeadlessMenusLookAndFeel (juce::Component& menuParent) : parent (menuParent) {}

        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override
        {
            listsOpened.push_back ({ &box, box.getNumItems() });
            return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label).withParentComponent (&parent);
        }

        /** Every list opened, in order: the box and how many items it held as the list opened. */
        struct OpenedList
        {
            juce::ComboBox* box;
            int numItems;
            bool operator== (const OpenedList&) const = default;
        };

        std::vector<OpenedList> listsOpened;

    private:
        juce::Component& parent;
    };

    //==============================================================================================
    // Host parameters

    /** Records what the editor does to host parameters: values and gesture starts and ends, in
        order, for every parameter it is attached to. */
    class ParameterRecorder : public juce::AudioProcessorParameter::Listener
    {
    public:
        enum class Kind { value, gestureStart, gestureEnd };

        struct Event
        {
            int index;
            Kind kind;
            float value;
            bool operator== (const Event&) const = default;
        };

        ParameterRecorder() = default;
        ParameterRecorder (const ParameterRecorder&) = delete;
        ParameterRecorder& operator= (const ParameterRecorder&) = delete;

        ~ParameterRecorder() override
        {
            for (auto* parameter : attached)
                parameter->removeListener (this);
        }

        void attach (juce::AudioProcessorParameter& parameter)
        {
            parameter.addListener (this);
            attached.push_back (&parameter);
        }

        void attachAll (juce::AudioProcessor& processor)
        {
            for (auto* parameter : processor.getParameters())
                attach (*parameter);
        }

        void parameterValueChanged (int index, float value) override     { events.push_back ({ index, Kind::value, value }); }

        void parameterGestureChanged (int index, bool starting) override
        {
            events.push_back ({ index, starting ? Kind::gestureStart : Kind::gestureEnd, 0.0f });
        }

        /** The kinds recorded, in order. */
        std::vector<Kind> kinds() const
        {
            std::vector<Kind> result;
            for (const auto& event : events)
                result.push_back (event.kind);
            return result;
        }

        std::vector<Event> events;

    private:
        std::vector<juce::AudioProcessorParameter*> attached;
    };

    /** Records a slider's drag starts, value changes and drag ends, in order. */
    class SliderRecorder : public juce::Slider::Listener
    {
    public:
        enum class Kind { dragStart, value, dragEnd };

        explicit SliderRecorder (juce::Slider& sliderToWatch) : slider (sliderToWatch) { slider.addListener (this); }
        ~SliderRecorder() override { slider.removeListener (this); }

        void sliderValueChanged (juce::Slider*) override   { kinds.push_back (Kind::value); }
        void sliderDragStarted (juce::Slider*) override    { kinds.push_back (Kind::dragStart); }
        void sliderDragEnded (juce::Slider*) override      { kinds.push_back (Kind::dragEnd); }

        std::vector<Kind> kinds;

    private:
        juce::Slider& slider;
    };

    //==============================================================================================
    // Mouse and message loop

    /** Runs the message loop for a moment, so that asynchronous work (click callbacks,
        asynchronous notifications) gets done. */
    inline void pumpMessages (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Clicks a button as a user would, and lets the click's callbacks run. */
    inline void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    /** Moves a slider as a drag would: drag start, the value change, drag end. */
    inline void drag (juce::Slider& slider, double newValue)
    {
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (newValue, juce::sendNotificationSync);
    }

    /** A mouse event of the main mouse source at the component's centre. */
    inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::ModifierKeys modifiers, int numberOfClicks = 1)
    {
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, modifiers,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now,
                                 numberOfClicks, false);
    }

    /** Press and release with those modifiers (buttons included), delivered to the component. */
    inline void pressAndRelease (juce::Component& component, juce::ModifierKeys modifiers)
    {
        component.mouseDown (mouseEventAt (component, modifiers));
        component.mouseUp (mouseEventAt (component, modifiers));
    }

    /** A double-click with those modifiers: two clicks, then the double-click event. */
    inline void doubleClick (juce::Component& component, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        pressAndRelease (component, modifiers);
        component.mouseDown (mouseEventAt (component, modifiers, 2));
        component.mouseUp (mouseEventAt (component, modifiers, 2));
        component.mouseDoubleClick (mouseEventAt (component, modifiers, 2));
    }

    /** A single click with Alt held. */
    inline void altClick (juce::Component& component)
    {
        pressAndRelease (component, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    }
}
