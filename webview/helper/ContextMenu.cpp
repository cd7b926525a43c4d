/*
 * Cuts WebKit's context menu down to the edit actions WebKit itself offered for an editable field,
 * relabelled from a fixed table. It suppresses the menu everywhere else, and also when no edit
 * action is left.
 */
#include "ContextMenu.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
struct EditItem
{
    WebKitContextMenuAction action;
    const char* label;
};

// In the order WebKit lists them.
constexpr EditItem editItems[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "Cortar"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "Copiar"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "Pegar"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "Eliminar"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "Seleccionar todo"},
};

// Compares each item's stock action, so WebKit's items are recognised whatever their labels.
bool offers (WebKitContextMenu* menu, WebKitContextMenuAction action)
{
    for (auto* item = webkit_context_menu_get_items (menu); item != nullptr; item = item->next)
        if (webkit_context_menu_item_get_stock_action (WEBKIT_CONTEXT_MENU_ITEM (item->data)) == action)
            return true;
    return false;
}

void trace (const std::string& shown)
{
    if (std::getenv ("TEMBREL_WEBVIEW_TRACE") != nullptr)
        std::fprintf (stderr, "tembrel-webview-helper: context menu: %s\n", shown.c_str());
}
} // namespace

gboolean onContextMenu (WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer)
{
    if (!webkit_hit_test_result_context_is_editable (hit))
    {
        trace ("none");
        // TRUE tells WebKit the signal is handled, so no menu opens.
        return TRUE;
    }

    // The edit items WebKit offered for this field, and no others, under names of the program's language.
    bool wanted[std::size (editItems)] = {};
    // The offers are read before the menu is cleared below, since clearing would leave nothing to
    // ask.
    for (std::size_t i = 0; i < std::size (editItems); ++i)
        wanted[i] = offers (menu, editItems[i].action);

    webkit_context_menu_remove_all (menu);
    std::string shown;
    for (std::size_t i = 0; i < std::size (editItems); ++i)
    {
        if (!wanted[i])
            continue;
        webkit_context_menu_append (
            menu, webkit_context_menu_item_new_from_stock_action_with_label (editItems[i].action, editItems[i].label));
        shown += shown.empty() ? "" : "|";
        shown += editItems[i].label;
    }

    trace (shown.empty() ? "none" : shown);
    // FALSE lets WebKit show the rebuilt menu; a menu left empty is suppressed instead.
    return shown.empty() ? TRUE : FALSE;
}
