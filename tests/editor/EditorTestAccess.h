#pragma once

#include "editor/TembrelEditor.h"

/** Reaches the editor's private members in tests. */
struct TembrelEditorTestAccess
{
    static TembrelEditor::Browser* browser (TembrelEditor& e) { return e.browser.get(); }
    static juce::Label& fallbackLabel (TembrelEditor& e) { return e.fallbackLabel; }
    static const tembrel::PageLink& link (TembrelEditor& e) { return e.link; }
};
