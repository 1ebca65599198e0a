/*
 * Keeps a popup menu together with the modifier flags that open it, for controls that inherit this
 * class. A control's mouse handlers ask isConfigurationTrigger whether a click belongs to the
 * menu, and showConfigurationMenu then refreshes the items through the optional checker before the
 * menu appears.
 */
#include "plugin/controls/ConfigurableControl.h"

namespace Vantor
{
    void ConfigurableControl::setTriggerModifiers (const juce::ModifierKeys& modifiers)
    {
        triggerModifiers = modifiers.getRawFlags();
    }

    void ConfigurableControl::addMenuItem (const juce::String& text, std::function<void()> action)
    {
        configurationMenu.addItem (text, std::move (action));
    }

    void ConfigurableControl::clearMenuItems()
    {
        configurationMenu.clear();
    }

    void ConfigurableControl::setMenuItemStatusChecker (ConfigurationMenuItemStatusChecker* checker)
    {
        // Only the pointer is kept and it is read at each opening, so the checker must outlive its
        // use here or be reset to null.
        statusChecker = checker;
    }

    bool ConfigurableControl::isConfigurationTrigger (const juce::ModifierKeys& modifiers) const
    {
        // Equality, not a bit test: with the default trigger, a right click with Shift held has an
        // extra flag and does not match.
        return configurationMenu.getNumItems() > 0 && modifiers.getRawFlags() == triggerModifiers;
    }

    void ConfigurableControl::showConfigurationMenu()
    {
        updateMenuItemStates();
        configurationMenu.showMenuAsync (juce::PopupMenu::Options()
                                             .withMousePosition()
                                             .withItemThatMustBeVisible (0)
                                             .withMinimumWidth (128)
                                             .withMaximumNumColumns (28));
    }

    void ConfigurableControl::updateMenuItemStates()
    {
        if (statusChecker == nullptr)
            return;

        // The iterator does not enter submenus by default, so only top-level items are updated.
        // addMenuItem takes no id, so a checker has to tell those items apart by their text.
        for (juce::PopupMenu::MenuItemIterator items (configurationMenu); items.next();)
        {
            auto& item = items.getItem();
            item.isEnabled = statusChecker->isEnabled == nullptr || statusChecker->isEnabled (item.itemID, item.text);
            item.isTicked = statusChecker->isTicked != nullptr && statusChecker->isTicked (item.itemID, item.text);
        }
    }
}
