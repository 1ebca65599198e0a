#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Vantor
{
    /** The hook every custom control of the editor carries for a right-click configuration menu.

        A control's menu opens on mouse up when the menu holds items and the modifier flags equal
        the trigger exactly; the mouse down and drags of that click are consumed so the control
        itself does not move. The editor adds no items, so in the running plug-in every event
        reaches the control's JUCE base: the hook stays inert until a feature fills a menu. */
    class ConfigurableControl
    {
    public:
        /** Says whether a menu item is enabled and whether it is ticked, given its id and text;
            an empty function leaves the item enabled and unticked. */
        struct ConfigurationMenuItemStatusChecker
        {
            std::function<bool (int, const juce::String&)> isEnabled;
            std::function<bool (int, const juce::String&)> isTicked;
        };

        /** The right mouse button alone. */
        static constexpr int defaultTriggerModifiers = juce::ModifierKeys::rightButtonModifier;

        ConfigurableControl() = default;
        virtual ~ConfigurableControl() = default;

        virtual void setTriggerModifiers (const juce::ModifierKeys& modifiers);

        /** Appends an enabled, unticked item (id 0) that runs the action when chosen. */
        virtual void addMenuItem (const juce::String& text, std::function<void()> action);

        virtual void clearMenuItems();

        /** Not owned; may be null. */
        virtual void setMenuItemStatusChecker (ConfigurationMenuItemStatusChecker* checker);

        /** The menu holds at least one item and the raw flags equal the trigger exactly. */
        virtual bool isConfigurationTrigger (const juce::ModifierKeys& modifiers) const;

        /** Updates the items' states, then shows the menu at the mouse, without blocking. */
        virtual void showConfigurationMenu();

        /** Asks the checker, when there is one, for every item's enabled and ticked state. */
        virtual void updateMenuItemStates();

    protected:
        int triggerModifiers = defaultTriggerModifiers;
        juce::PopupMenu configurationMenu;
        ConfigurationMenuItemStatusChecker* statusChecker = nullptr;

    private:
        JUCE_DECLARE_NON_COPYABLE (ConfigurableControl)
    };
}
