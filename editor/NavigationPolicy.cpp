/*
 * Decides which addresses the web view may load itself and which go to the desktop's browser, and
 * starts that browser. allowsPageLoad is a prefix test against the resource root.
 * opensInSystemBrowser needs https and no whitespace or control code point. SystemBrowser::open
 * spawns xdg-open with a plain argument vector and reaps it on a detached thread.
 */
#include "NavigationPolicy.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace tembrel::navigation
{
namespace
{
    bool holdsSpaceOrControl (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // Covers ASCII controls and space, DEL through the no-break space, and the Unicode
            // space, line and paragraph separators and byte-order mark.
            if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
                c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF)
                return true;
        }

        return false;
    }
} // namespace

bool allowsPageLoad (const juce::String& url, const juce::String& resourceRoot)
{
    // The root must be non-empty, since every address starts with an empty string.
    return url == "about:blank" || (resourceRoot.isNotEmpty() && url.startsWith (resourceRoot));
}

bool opensInSystemBrowser (const juce::String& url)
{
    return url.startsWith ("https://") && !holdsSpaceOrControl (url);
}

bool SystemBrowser::open (const juce::String& url)
{
    if (!opensInSystemBrowser (url))
        return false;

    std::string program ("xdg-open");
    std::string address (url.toRawUTF8());
    // Mutable copies are needed because posix_spawnp takes non-const argument strings.
    char* argv[] = {program.data(), address.data(), nullptr};

    pid_t pid = -1;
    if (::posix_spawnp (&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;

    std::thread ([pid]
                 {
                     // waitpid is retried when a signal interrupts it, so the child is always
                     // reaped.
                     while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
                     {
                     }
                 })
        .detach();
    return true;
}
} // namespace tembrel::navigation
