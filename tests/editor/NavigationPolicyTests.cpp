/*
 * Checks the editor page's navigation rules: which URLs the main page may load under a given root,
 * which links go to the system browser, and how SystemBrowser launches them. The first two tests
 * run allowsPageLoad and opensInSystemBrowser over tables of URLs. The third puts a script named
 * xdg-open first on PATH and opens links through SystemBrowser. It then reads back what the script
 * recorded, checking both the refusals and the exact argument the opener got. zombieChildren scans
 * /proc so the test can also require that the launched child was waited for.
 */
#include "editor/NavigationPolicy.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
/** Children of this process that have ended and were never waited for. */
int zombieChildren()
{
    int zombies = 0;
    // Only the numeric entries of /proc are processes.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // The process name sits in parentheses and may hold spaces, so the fields are split after
        // the last ')'. That tail starts with a space, so index 1 is the state letter and index 2
        // the parent's pid.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (fields.size() > 2 && fields[1] == "Z" && fields[2].getIntValue() == getpid())
            ++zombies;
    }
    return zombies;
}
} // namespace

using namespace tembrel::navigation;

TEST (NavigationPolicy, MainPageStaysOnThePage)
{
    const juce::String root ("juce://juce.backend/");
    // Matching is exact: an upper-case scheme, a root without its trailing slash, or about:blank
    // with a fragment are all refused.
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        {"about:blank", true},
        {"juce://juce.backend/", true},
        {"juce://juce.backend/?bundle=1a2b", true},
        {"juce://juce.backend/assets/x.webp?v=1#top", true},
        {"JUCE://juce.backend/", false},
        {"juce://juce.backend", false},
        {"about:blank#x", false},
        {"https://example.org/", false},
        {"http://juce.backend/", false},
        {"file:///etc/passwd", false},
        {"", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (allowsPageLoad (c.url, root), c.allowed) << c.url;

    // With an empty root even an ordinary https page is refused.
    EXPECT_FALSE (allowsPageLoad ("https://example.org/", {}));
}

TEST (NavigationPolicy, OnlyPlainHttpsLinksLeaveForTheBrowser)
{
    const struct
    {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc&t=1", true},
        {"https://example.org/a%20b", true},
        {"https://example.org/$(touch%20x)", true}, // harmless: no shell ever sees it
        {"http://example.org/", false},
        {"HTTPS://example.org/", false},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"https://example.org/a b", false},
        {"https://example.org/\tx", false},
        {"https://example.org/\nx", false},
        {"https://example.org/\x7fx", false},
        {"", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (opensInSystemBrowser (c.url), c.opens) << c.url;

    // Unicode space and line separators are refused while a non-ASCII letter passes, so the check
    // is not a plain ASCII filter.
    EXPECT_FALSE (opensInSystemBrowser (juce::String::fromUTF8 (u8"https://example.org/\u00a0x")));
    EXPECT_FALSE (opensInSystemBrowser (juce::String::fromUTF8 (u8"https://example.org/\u2028x")));
    EXPECT_TRUE (opensInSystemBrowser (juce::String::fromUTF8 (u8"https://example.org/señal")));
}

TEST (NavigationPolicy, LinksReachTheOpenerAsOneArgumentWithoutAShell)
{
    // A stand-in xdg-open that records its arguments, first on the search path.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("arguments");
    const auto ran = folder.getChildFile ("ran");
    const auto opener = folder.getChildFile ("xdg-open");
    // The script writes each argument followed by '|', so a URL passed as one argument yields
    // exactly url + "|". Any split into several arguments would add more bars.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$@\" > '" + record.getFullPathName() + "'\n", false,
                                         false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Prepending the folder makes this script the xdg-open found first.
    setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    SystemBrowser browser;
    EXPECT_FALSE (browser.open ("http://example.org/"));
    // This link holds a space and is refused, so it never reaches the opener.
    EXPECT_FALSE (browser.open ("https://example.org/$(touch " + ran.getFullPathName() + ")"));

    // ${IFS} replaces the space, so the URL passes the check yet still holds a shell substitution,
    // quotes and backticks. If a shell ever read it, touch would create ran.
    const auto url = "https://example.org/$(touch${IFS}" + ran.getFullPathName() + ")'\"`x`";
    const auto opened = browser.open (url);
    // PATH is restored before the assertion, so a failure cannot leave it changed for later tests.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE (opened);

    // The opener runs in its own process, so messages are pumped until its record is complete.
    EXPECT_TRUE (tembrel::test::runMessageLoopUntil ([&] { return record.loadFileAsString().endsWith ("|"); }));
    EXPECT_EQ (record.loadFileAsString(), url + "|");
    EXPECT_FALSE (ran.exists());

    // The opener ended and was waited for: no zombie is left behind, with or without the object that started it.
    EXPECT_TRUE (tembrel::test::runMessageLoopUntil ([] { return zombieChildren() == 0; }));
    folder.deleteRecursively();
}
