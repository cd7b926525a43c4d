/* Preloaded after the AddressSanitizer runtime into Ardour's command-line tools (run-exports --asan). With that
 * runtime preloaded, the tools hang in ARDOUR::init: glibc's gettext state lock has already been left in a state
 * that its write lock never leaves (ardour7-export's very first bindtextdomain waits for ever). Translations do not
 * matter for an export, so binding text domains does nothing here and gettext keeps the untranslated texts. */

char* bindtextdomain (const char* domain, const char* directory)
{
    (void) domain;
    return (char*) directory;
}

char* textdomain (const char* domain) { return (char*) (domain ? domain : "messages"); }

char* bind_textdomain_codeset (const char* domain, const char* codeset)
{
    (void) domain;
    return (char*) codeset;
}
