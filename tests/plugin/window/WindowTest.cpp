// The editor as users meet it: a real top-level window on an X display (the test command runs this
// program under xvfb-run), on a real processor with the production artwork and the plug-in's own
// services, so its dialogs are real alert windows and JUCE's own file chooser. A script clicks and
// types as a user would, delivering mouse and key events through the windows' peers (where the
// window system delivers them), checks what each command did on disk and in the processor, and
// saves pictures of the window and of the dialogs beside the other editor screenshots.
//
// Exits 0 when every check held; 1 when one failed or a step waited too long; a watchdog ends a
// run that hangs altogether with 3.

#include "plugin/presets/BankFiles.h"
#include "plugin/editor/QVLZantheraKVAudioProcessorEditor.h"
#include "plugin/processor/QVLZantheraKVAudioProcessor.h"
#include "support/AudioFileImages.h"
#include "support/EditorTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    using Editor = QVLZantheraKVAudioProcessorEditor;

    constexpr auto stepTimeout = std::chrono::seconds (20);
    constexpr auto wholeRunTimeout = std::chrono::seconds (150);

    //==============================================================================================
    // Input as the window system delivers it

    /** Sends a mouse event to the peer of the component's window, at a point of the component. */
    void sendMouse (juce::Component& target, juce::Point<int> where, juce::ModifierKeys buttons)
    {
        auto* peer = target.getPeer();
        if (peer == nullptr)
            return;

        // The X event handler records the buttons before it hands the event to the peer.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
        const auto position = peer->getComponent().getLocalPoint (&target, where).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::currentModifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    /** A left click at the component's centre: move there, press, release. Posted, so that a
        command the click starts (and its dialog's loop) runs from the message loop, not from the
        script. */
    void clickLater (juce::Component& target)
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&target)]
        {
            for (const auto buttons : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
                if (safe != nullptr)
                    sendMouse (*safe, safe->getLocalBounds().getCentre(), buttons);
        });
    }

    /** Whether the text field is there and has the keyboard focus; until it has, clicks it, and
        again every 300 ms (a window the server has not mapped yet takes no focus, and a user
        clicks once more). */
    std::function<bool()> clickedUntilFocused (std::function<juce::TextEditor*()> field)
    {
        return [field, lastClick = std::make_shared<juce::uint32> (0)]
        {
            auto* editor = field();
            if (editor == nullptr)
                return false;
            if (editor->hasKeyboardFocus (false))
                return true;

            if (const auto now = juce::Time::getMillisecondCounter(); now - *lastClick > 300)
            {
                *lastClick = now;
                clickLater (*editor);
            }
            return false;
        };
    }

    /** A key pressed in the window of the component: it goes to the focused component and up
        through its parents, as a key of the keyboard does. */
    void pressKey (juce::Component& inWindow, const juce::KeyPress& key)
    {
        if (auto* peer = inWindow.getPeer())
            peer->handleKeyPress (key);
    }

    void typeText (juce::Component& inWindow, const juce::String& text)
    {
        for (const auto character : text)
            pressKey (inWindow, juce::KeyPress (static_cast<int> (character), juce::ModifierKeys(), character));
    }

    /** Ctrl+A, then the text in its place. */
    void replaceText (juce::Component& inWindow, const juce::String& text)
    {
        pressKey (inWindow, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (inWindow, text);
    }

    void pressReturn (juce::Component& inWindow)
    {
        pressKey (inWindow, juce::KeyPress (juce::KeyPress::returnKey));
    }

    //==============================================================================================
    // Finding what is on the screen

    template <typename Wanted>
    Wanted* findChild (juce::Component& parent, const std::function<bool (Wanted&)>& matches = nullptr)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* wanted = dynamic_cast<Wanted*> (child); wanted != nullptr && child->isShowing() && (matches == nullptr || matches (*wanted)))
                return wanted;
            if (auto* found = findChild<Wanted> (*child, matches))
                return found;
        }
        return nullptr;
    }

    /** The modal dialog on top, when it is of that kind and showing. */
    template <typename Dialog>
    Dialog* modalDialog()
    {
        auto* dialog = dynamic_cast<Dialog*> (juce::Component::getCurrentlyModalComponent());
        return dialog != nullptr && dialog->isShowing() ? dialog : nullptr;
    }

    /** A showing item of an open popup menu, found by its text as assistive technology reads it. */
    juce::Component* popupMenuItem (const juce::String& text)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
                if (auto* item = findChild<juce::Component> (*window, [&] (juce::Component& c)
                    {
                        auto* handler = c.getAccessibilityHandler();
                        return handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text;
                    }))
                    return item;

        return nullptr;
    }

    //==============================================================================================
    void writePng (juce::Component& component, const juce::String& name, std::vector<juce::String>& failures)
    {
        const juce::File folder (VANTOR_SCREENSHOT_DIR);
        const juce::File file = folder.getChildFile (name);
        const juce::Image picture = component.createComponentSnapshot (component.getLocalBounds());
        juce::PNGImageFormat png;

        file.deleteFile();
        bool written = folder.createDirectory().wasOk() && picture.isValid();
        if (written)
        {
            juce::FileOutputStream stream (file);
            written = stream.openedOk() && png.writeImageToStream (picture, stream);
        }

        if (! written)
            failures.push_back ("could not write " + file.getFullPathName());
    }

    /** A short impulse response of our own, as a user keeps one in a folder of documents. */
    bool writeImpulseResponse (const juce::File& file)
    {
        if (! file.getParentDirectory().createDirectory().wasOk())
            return false;

        std::vector<float> impulse (64, 0.0f);
        impulse[0] = 0.5f;
        using Vantor::Testing::Container;
        const auto bytes = Vantor::Testing::makeFile (Container::wave, 1, 16, false, Vantor::Testing::encode ({ impulse }, Container::wave, 16, false));
        return file.replaceWithData (bytes.data(), bytes.size());
    }

    //==============================================================================================
    /** A transparent component laid over another: any part of the other that is repainted paints
        it too, so it counts the repaints and collects their area. */
    class PaintCounter final : public juce::Component
    {
    public:
        void watch (juce::Component& watched)
        {
            setInterceptsMouseClicks (false, false);
            setBounds (watched.getLocalBounds());
            watched.addAndMakeVisible (*this);
        }

        void stopWatching()
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);
        }

        void reset()
        {
            count = 0;
            area.clear();
            resetTime = juce::Time::getMillisecondCounter();
        }

        juce::uint32 millisecondsSinceReset() const { return juce::Time::getMillisecondCounter() - resetTime; }

        void paint (juce::Graphics& g) override
        {
            ++count;
            area.add (g.getClipBounds());
        }

        int count = 0;
        juce::RectangleList<int> area;

    private:
        juce::uint32 resetTime = juce::Time::getMillisecondCounter();
    };

    //==============================================================================================
    /** Ends the process when the run hangs past its time, whatever the message thread does. */
    class Watchdog
    {
    public:
        Watchdog()
            : thread ([this]
              {
                  std::unique_lock lock (mutex);
                  if (! finished.wait_for (lock, wholeRunTimeout, [this] { return done; }))
                  {
                      std::cerr << "FAILED: the run did not end within " << wholeRunTimeout.count() << " s" << std::endl;
                      std::_Exit (3);
                  }
              })
        {
        }

        ~Watchdog()
        {
            {
                const std::scoped_lock lock (mutex);
                done = true;
            }
            finished.notify_one();
            thread.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::thread thread;
    };

    //==============================================================================================
    /** The user's actions, in order: each step waits until what it needs is on the screen, then
        acts without blocking (a click that opens a dialog is posted). */
    class Script : private juce::Timer
    {
    public:
        struct Step
        {
            juce::String what;
            std::function<bool()> ready;
            std::function<void()> act;
        };

        void add (juce::String what, std::function<bool()> ready, std::function<void()> act)
        {
            steps.push_back ({ std::move (what), std::move (ready), std::move (act) });
        }

        void expect (bool holds, const juce::String& what)
        {
            std::cout << (holds ? "ok: " : "FAILED: ") << what << std::endl;
            if (! holds)
                failures.push_back (what);
        }

        void start (std::function<void()> whenDone)
        {
            onDone = std::move (whenDone);
            stepStarted = std::chrono::steady_clock::now();
            startTimer (20);
        }

        std::vector<juce::String> failures;

    private:
        void timerCallback() override
        {
            if (next == steps.size())
                return finish();

            auto& step = steps[next];

            if (! step.ready())
            {
                if (std::chrono::steady_clock::now() - stepStarted > stepTimeout)
                {
                    expect (false, "timed out before: " + step.what);
                    finish();
                }
                return;
            }

            std::cout << "step: " << step.what << std::endl;
            step.act();
            ++next;
            stepStarted = std::chrono::steady_clock::now();
        }

        void finish()
        {
            stopTimer();
            // A dialog left open by a failed step must not keep its loop running.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            juce::MessageManager::callAsync (onDone);
        }

        std::vector<Step> steps;
        std::size_t next = 0;
        std::chrono::steady_clock::time_point stepStarted;
        std::function<void()> onDone;
    };

    //==============================================================================================
    class WindowTestApplication final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override     { return "Editor window test"; }
        const juce::String getApplicationVersion() override  { return "1"; }
        bool moreThanOneInstanceAllowed() override            { return true; }

        void initialise (const juce::String&) override
        {
            environment.SetUp();

            if (! Vantor::PluginResourceLoader::getImage ("Background.png").isValid())
                return stop ("the production archive is not installed");

            // The plug-in asks for the system's chooser; where none is installed (zenity, kdialog)
            // JUCE shows its own, which this script drives.
            if (juce::FileChooser::isPlatformDialogAvailable())
                return stop ("a system file chooser is installed; this test drives JUCE's own");

            processor = std::make_unique<QVLZantheraKVAudioProcessor>();
            // As a host opens it: the processor makes it and starts its refresh.
            editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded()));
            if (editor == nullptr)
                return stop ("the processor made no editor of its own kind");

            window = std::make_unique<juce::DocumentWindow> (processor->getName(), juce::Colours::black, juce::DocumentWindow::closeButton);
            window->setUsingNativeTitleBar (false);
            window->setContentNonOwned (editor.get(), true);
            window->centreWithSize (window->getWidth(), window->getHeight());
            window->setVisible (true);

            writeScript();
            script.start ([this] { stop ({}); });
        }

        void shutdown() override
        {
            window.reset();
            editor.reset();
            processor.reset();
            environment.TearDown();
        }

        void systemRequestedQuit() override   { quit(); }

    private:
        void stop (const juce::String& failure)
        {
            if (failure.isNotEmpty())
                script.expect (false, failure);

            std::cout << script.failures.size() << " failed" << std::endl;
            setApplicationReturnValue (script.failures.empty() ? 0 : 1);
            quit();
        }

        /** A command button of the editor whose question has a text field: click, click the field,
            type the answer (the picture of the dialog taken before Return). */
        void answerTextQuestion (juce::Button& button, const juce::String& title, const juce::String& field,
                                 const juce::String& answer, const juce::String& pictureName)
        {
            const auto question = [title] { auto* alert = modalDialog<juce::AlertWindow>(); return alert != nullptr && alert->getName() == title ? alert : nullptr; };
            const auto fieldOf = [question, field] { auto* alert = question(); return alert != nullptr ? alert->getTextEditor (field) : nullptr; };

            script.add ("click " + button.getButtonText() + " for '" + title + "'", [] { return true; }, [&button] { clickLater (button); });
            script.add ("click the text field and type '" + answer + "'", clickedUntilFocused (fieldOf),
                        [this, question, fieldOf, answer, pictureName]
                        {
                            replaceText (*fieldOf(), answer);
                            script.expect (fieldOf()->getText() == answer, "the field holds '" + answer + "'");
                            writePng (*question(), pictureName, script.failures);
                            pressReturn (*fieldOf());
                        });
        }

        bool noDialogOpen() const { return juce::Component::getCurrentlyModalComponent() == nullptr; }

        juce::File bankFile (const juce::String& name) const
        {
            Vantor::File file;
            BankFiles::getBankFile (editor->banksFolder, Vantor::String (name.toRawUTF8()), file);
            return juce::File (Vantor::Testing::toJuce (file.getFullPathName()));
        }

        void writeScript()
        {
            script.add ("the editor is on the screen", [this] { return editor->isShowing() && editor->getPeer() != nullptr; }, [] {});

            // Idle, the refresh changes nothing on the screen: its whole cost is the tick.
            const auto paints = std::make_shared<PaintCounter>();
            script.add ("watch the window's painting", [] { return true; }, [this, paints] { paints->watch (*editor); });
            script.add ("let the window settle", [paints] { return paints->count > 0 && paints->millisecondsSinceReset() > 300; }, [paints] { paints->reset(); });
            script.add ("stay idle for 30 ticks", [paints] { return paints->millisecondsSinceReset() > 1000; }, [this, paints]
            {
                script.expect (paints->count == 0, "idle, the editor repaints nothing (repainted: " + paints->area.getBounds().toString() + ")");
                paints->stopWatching();
            });

            // A bank: its file is written and it becomes the current bank.
            const juce::String bankName ("Window Bank");
            answerTextQuestion (editor->addBankButton, "Create new Bank", "BankName", bankName, "real-window-bank-question.png");
            script.add ("the bank is created", [this, bankName] { return noDialogOpen() && bankFile (bankName).existsAsFile(); }, [this, bankName]
            {
                script.expect (editor->getSelection().bankName == bankName, "the new bank is current");
            });

            // A preset in it: the bank's file now holds it, and it is the current program.
            const juce::String presetName ("Window Preset");
            answerTextQuestion (editor->addPresetButton, "Create preset", "PresetName", presetName, "real-window-preset-question.png");
            script.add ("the preset is stored", [this, bankName, presetName]
                        { return noDialogOpen() && bankFile (bankName).loadFileAsString().contains (presetName); },
                        [this, presetName]
                        {
                            script.expect (editor->getSelection().programName == presetName, "the new preset is current");
                            writePng (*window, "real-window.png", script.failures);
                        });

            // An impulse response through the cabinet page's list and the file chooser.
            // Under the run's temporary root (JUCE's own documents folder is the user's real one).
            const juce::File impulseResponse = juce::File (std::getenv (Vantor::Platform::specialFolderRootVariable))
                                                   .getChildFile ("Impulse responses").getChildFile ("Window Room.wav");
            auto& cabinet = editor->cabinetView1;
            auto& selector = cabinet.getCabinetSelector();

            script.add ("click the footer's cabinets button", [] { return true; }, [this, impulseResponse]
            {
                script.expect (writeImpulseResponse (impulseResponse), "impulse response written");
                auto* cabinets = editor->footer.moduleButtons[2];
                script.expect (cabinets->getTooltip() == "Cabinets", "the footer's third page button leads to the cabinets");
                clickLater (*cabinets);
            });
            script.add ("open the cabinet list", [&cabinet] { return cabinet.isShowing(); }, [&selector] { clickLater (selector); });

            // A popup menu takes no click in its first quarter second.
            const auto loadItemShownSince = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
            script.add ("click 'Load...'", [loadItemShownSince]
                        {
                            if (popupMenuItem ("Load...") == nullptr)
                                return false;
                            if (! *loadItemShownSince)
                                *loadItemShownSince = std::chrono::steady_clock::now();
                            return std::chrono::steady_clock::now() - **loadItemShownSince > std::chrono::milliseconds (400);
                        },
                        [] { clickLater (*popupMenuItem ("Load...")); });

            const auto fileNameBox = [] { auto* chooser = modalDialog<juce::FileChooserDialogBox>(); return chooser != nullptr ? findChild<juce::TextEditor> (*chooser) : nullptr; };
            script.add ("click the file name box and type the file's path", clickedUntilFocused (fileNameBox),
                        [fileNameBox, impulseResponse]
                        {
                            replaceText (*fileNameBox(), impulseResponse.getFullPathName());
                            pressReturn (*fileNameBox());
                        });

            // Return on a path opens its folder and keeps the file's name; Return again opens it.
            // The folder's listing may take the focus from the box meanwhile: then it is clicked
            // once more (the dialog's buttons answer the keyboard's own key state only, which no
            // event delivered through the peer sets).
            script.add ("open the file", [fileNameBox, impulseResponse, focused = clickedUntilFocused (fileNameBox)]
                        { return fileNameBox() != nullptr && fileNameBox()->getText() == impulseResponse.getFileName() && focused(); },
                        [this, fileNameBox]
                        {
                            writePng (*modalDialog<juce::FileChooserDialogBox>(), "real-window-file-chooser.png", script.failures);
                            pressReturn (*fileNameBox());
                        });
            script.add ("the impulse response is loaded",
                        [this, impulseResponse]
                        {
                            const auto& path = processor->getMetadata ("IRPathA");
                            return noDialogOpen() && path.isString() && Vantor::Testing::toJuce (path.getString()) == impulseResponse.getFullPathName();
                        },
                        [this, &cabinet, &selector, impulseResponse]
                        {
                            script.expect (processor->getParameters()[cabinet.getCabModelIndex()]->getValue() >= 0.5f, "cabinet A plays the file");
                            script.expect (selector.getText() == impulseResponse.getFileNameWithoutExtension(), "the list shows the file's name");
                        });
        }

        Vantor::Testing::EditorTestEnvironment environment { VANTOR_PRODUCTION_ARCHIVE };
        std::unique_ptr<QVLZantheraKVAudioProcessor> processor;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<juce::DocumentWindow> window;
        Script script;
    };
}

int main (int argc, char* argv[])
{
    const Watchdog watchdog;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new WindowTestApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
