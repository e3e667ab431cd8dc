// The standalone application: the framework's standalone window around the instrument, opened at
// a size that fits the screen, with a silent output device when the computer has no sound card.
// Compiled into the standalone target only.

#include "editor/Dialogs.h"
#include "editor/HandpanEditor.h"
#include "standalone/NullAudioDevice.h"
#include "standalone/SettingsFileCheck.h"
#include "standalone/WindowFit.h"
#include "standalone/WindowShape.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace handpan
{
namespace
{
constexpr const char* usage =
    "Usage: \"Kelvo Handpan\" [--null-audio]\n"
    "  --null-audio   play through the silent output even when a sound card is present\n";

/** The framework's standalone window, whose "Reset to default state" asks first, since it throws
    the whole instrument away, and keeps the window's size. */
class HandpanStandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

private:
    // Numbering starts at 1 because the menu reports 0 when it is dismissed. Items other than the
    // reset go to the framework's handleMenuResult() unchanged, so the values must agree with the
    // ones it expects.
    enum Item
    {
        audioSettings = 1,
        saveState,
        loadState,
        resetState
    };

    // Builds the options menu in place of the framework's, so that the reset can be diverted to a
    // question. The menu is asynchronous: this returns before the user has chosen.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (audioSettings, "Audio/MIDI Settings...");
        menu.addSeparator();
        menu.addItem (saveState, "Save current state...");
        menu.addItem (loadState, "Load a saved state...");
        menu.addSeparator();
        menu.addItem (resetState, "Reset to default state...");
        // The window may be closed while the menu is open; the safe pointer then turns null and
        // the choice is dropped.
        juce::Component::SafePointer<HandpanStandaloneWindow> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [self] (int item)
                            {
                                if (self == nullptr || item == 0)
                                    return;
                                if (item == resetState)
                                    self->askToReset();
                                else
                                    self->handleMenuResult (item);
                            });
    }

    // Only the confirming callback resets anything, and it checks again that the window still
    // exists, since the dialog outlives this call.
    void askToReset()
    {
        juce::Component::SafePointer<HandpanStandaloneWindow> self (this);
        dialogs::confirm (*this, "Reset to default state?",
                          "Every sound, tuning, effect and performance setting returns to its default. "
                          "Saved presets stay as they are.",
                          "Reset",
                          [self]
                          {
                              if (self != nullptr)
                                  self->resetKeepingSize();
                          });
    }

    // The reset replaces the editor, so the size is copied out beforehand and the editor is
    // fetched again afterwards; the old pointer must not be used after the reset. Without an
    // earlier editor the size is empty and the new one keeps its own.
    void resetKeepingSize()
    {
        auto* editor = getAudioProcessor()->getActiveEditor();
        const auto size = editor != nullptr ? editor->getLocalBounds() : juce::Rectangle<int>();
        resetToDefaultState();
        if (auto* fresh = getAudioProcessor()->getActiveEditor(); fresh != nullptr && !size.isEmpty())
            fresh->setSize (size.getWidth(), size.getHeight());
    }
};

// Owns the settings, the window and the window's shape keeper. initialise() creates them in that
// order, and shutdown() releases shape and window before it saves the settings.
class HandpanStandaloneApp : public juce::JUCEApplication
{
public:
    HandpanStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
        // Derived from the same options as the stored properties, so the check in initialise()
        // examines the very file that getUserSettings() would open.
        settingsFile = options.getDefaultFile();
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    // Parses the options, checks the settings file, then builds the window around the chosen
    // settings. Each later step relies on the one before: the device and the size are read from
    // the settings, and both need the window.
    void initialise (const juce::String& commandLine) override
    {
        bool forceSilent = false;
        for (const auto& argument : juce::StringArray::fromTokens (commandLine, true))
        {
            if (argument == "--null-audio")
                forceSilent = true;
            else if (argument == "--help" || argument == "-h")
            {
                std::cout << usage;
                // quit() only asks the message loop to end, hence the return. No window exists
                // yet, a case shutdown() allows for.
                quit();
                return;
            }
            else if (argument.isNotEmpty())
                std::cerr << "Kelvo Handpan: unknown option " << argument << " is ignored.\n" << usage;
        }

        // Before the framework reads the file: a damaged one would crash every start.
        const auto check = setAsideUnsafeSettings (settingsFile);
        if (check.setAside)
            std::cerr << "Kelvo Handpan: " << check.message << "\n";
        // When the damaged file is still in place, the in-memory set is used and getUserSettings()
        // is not called, so the file is neither read nor overwritten.
        settings =
            check.setAside && check.movedTo == juce::File() ? &sessionSettings : properties.getUserSettings();

        // The last argument leaves ownership of the settings with this class.
        window = std::make_unique<HandpanStandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);
        chooseAudioDevice (forceSilent);
        fitWindow();
        window->setVisible (true);
        // Comes after fitWindow(), because its constructor takes the window's current size as the
        // starting point for later resizes.
        shape = std::make_unique<WindowShape> (*window);

        if (check.setAside)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    "Settings set aside", check.message);
    }

    void shutdown() override
    {
        // The shape listens to the window through a reference, so it has to go first.
        shape = nullptr;
        if (window != nullptr)
        {
            if (auto* editor = activeEditor())
            {
                // Read while the window still holds the editor; fitWindow() reads these two keys
                // at the next start.
                settings->setValue ("editorWidth", editor->getWidth());
                settings->setValue ("editorHeight", editor->getHeight());
            }
            window = nullptr;
        }
        // Last, so that values written while the window closes are saved too.
        properties.saveIfNeeded();
    }

    // Saves the state, then quits only once no modal component is left. If some had to be
    // cancelled, it tries again after 100 ms, giving them time to close; the retry looks the
    // application up anew in case it has gone.
    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    // Requires a window; the result is null when there is no processor or it has no open editor.
    juce::AudioProcessorEditor* activeEditor() const
    {
        auto* processor = window->getAudioProcessor();
        return processor != nullptr ? processor->getActiveEditor() : nullptr;
    }

    /** Keeps the remembered or the computer's own device; the silent output when there is none, when
        it was the remembered choice, or when asked for. */
    void chooseAudioDevice (bool forceSilent)
    {
        auto& devices = window->getDeviceManager();
        // A type must be registered before it can be selected by name.
        devices.addAudioDeviceType (std::make_unique<NullAudioDeviceType>());

        const auto saved = settings->getXmlValue ("audioSetup");
        const bool savedSilent =
            saved != nullptr && saved->getStringAttribute ("deviceType") == NullAudioDeviceType::typeName;
        // The window was built before the silent type was registered, so a remembered silent
        // output could not be restored then and is restored here, with no inputs and two outputs.
        if (savedSilent && !forceSilent)
            devices.initialise (0, 2, saved.get(), true);

        if (forceSilent || devices.getCurrentAudioDevice() == nullptr)
        {
            devices.setCurrentAudioDeviceType (NullAudioDeviceType::typeName, true);
            if (devices.getCurrentAudioDevice() == nullptr)
                std::cerr << "Kelvo Handpan: no audio output could be opened.\n";
        }
    }

    void fitWindow()
    {
        auto* editor = activeEditor();
        if (editor == nullptr)
            return;

        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // Missing keys read as 0, which is below the smallest size, so a first start gets a
        // computed size.
        const auto size =
            fittedEditorSize (screen, window->getContentComponentBorder(),
                              settings->getIntValue ("editorWidth"), settings->getIntValue ("editorHeight"));
        editor->setSize (size.getWidth(), size.getHeight());

        // The window follows its editor; keep it on the screen where it was, or centre it.
        auto bounds = window->getBounds();
        // Without a remembered position the window is centred; in both cases it is then pushed
        // inside the usable screen area.
        if (!settings->containsKey ("windowX"))
            bounds.setCentre (screen.getCentre());
        window->setBounds (bounds.constrainedWithin (screen));
    }

    juce::ApplicationProperties properties;
    juce::File settingsFile;
    juce::PropertySet sessionSettings; ///< used when a damaged settings file could not be moved aside
    // Not owned: points to the stored properties or to sessionSettings, and stays null until
    // initialise() has accepted the command line.
    juce::PropertySet* settings = nullptr;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<WindowShape> shape;
};
} // namespace
} // namespace handpan

// The framework's start-up code calls this by name, so it stays outside the namespace. The caller
// takes ownership.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new handpan::HandpanStandaloneApp();
}
