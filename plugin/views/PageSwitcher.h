#pragma once

/** What the footers need of the window that holds them: which page is shown (the view mode) and a
    way to show another. The window hands itself to its footers as one; a footer without it (alone
    in a test) reads no page and asks for none. Message thread only. */
class PageSwitcher
{
public:
    virtual ~PageSwitcher() = default;

    /** The view mode of the page shown. */
    virtual int getViewMode() const = 0;

    /** Shows the page of that mode and hides the others. */
    virtual void setViewMode (int mode) = 0;
};
