#pragma once

#include "XErrorTrap.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace tembrel::web
{
/** The helper's window inside the component (juce::XEmbedComponent, client-initiated). The helper's window can be
    gone at any moment, with its process, so every X request that JUCE makes about it runs under an XErrorTrap:
    those that JUCE makes when focus moves or the component comes to the front (here), and those of creating,
    laying out and destroying it, which the owner makes under a trap of its own (withTrap). */
class EmbeddedWindow final : public juce::XEmbedComponent
{
public:
    explicit EmbeddedWindow (unsigned long window) : juce::XEmbedComponent (window, true, false) {}

    void focusGained (FocusChangeType cause) override
    {
        XErrorTrap trap;
        juce::XEmbedComponent::focusGained (cause);
    }

    void focusLost (FocusChangeType cause) override
    {
        XErrorTrap trap;
        juce::XEmbedComponent::focusLost (cause);
    }

    void broughtToFront() override
    {
        XErrorTrap trap;
        juce::XEmbedComponent::broughtToFront();
    }
};

/** Runs f under an XErrorTrap. */
template <typename Function> void withTrap (Function&& f)
{
    XErrorTrap trap;
    f();
}
} // namespace tembrel::web
