/*
 * Builds a small zip in memory once per suite and checks how serveResource maps request paths to
 * its entries. The query is ignored, percent escapes and plus signs are decoded, and each entry
 * gets a MIME type chosen by its extension. Paths that differ in case, name a folder, climb with
 * dots, use backslashes, lack the leading slash or carry an encoded NUL find nothing, and a
 * truncated or empty archive serves nothing. The archive embedded in the program is also checked
 * to hold only files, stamped with one fixed time, and to serve its index under its own tag.
 */
#include "webui/PageArchive.h"
#include "webui/ResourceProvider.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using tembrel::webui::serveResource;

/** A small archive built like the page's, plus a folder entry that a careless packer would add. */
class ResourceProvider : public ::testing::Test
{
protected:
    // Fills the shared archive before any test of the suite runs; every file is stored at
    // compression level 9 with one timestamp, and the folder entry is added at level 0 so that the
    // refusal test can show folders are not served even when the archive lists them.
    static void SetUpTestSuite()
    {
        archive = new juce::MemoryBlock();
        juce::ZipFile::Builder builder;

        // Zip entries date from 1980 at the earliest (DOS time).
        const juce::Time stamp (1980, 0, 1, 0, 0);
        for (const auto& [name, content] : files())
            builder.addEntry (new juce::MemoryInputStream (content.toRawUTF8(), content.getNumBytesAsUTF8(), true), 9,
                              name, stamp);

        builder.addEntry (new juce::MemoryInputStream ("", 0, false), 0, "assets/", stamp);

        // The second argument false makes the stream write from the block's start rather than
        // append to it.
        juce::MemoryOutputStream out (*archive, false);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    // Frees the block made in SetUpTestSuite and clears the pointer.
    static void TearDownTestSuite()
    {
        delete archive;
        archive = nullptr;
    }

    // The names and contents packed into the archive; tests compare served bytes against this same
    // map, so building and checking cannot drift apart. A name with a space and one with a
    // non-ASCII letter exercise the decoding of request paths.
    static const std::map<juce::String, juce::String>& files()
    {
        static const std::map<juce::String, juce::String> contents{
            {"index.html", "<!DOCTYPE html><title>p</title>"},
            {"native_bridge.js", "\"use strict\";"},
            {"premium.css", "body{}"},
            {"assets/candy-snare.webp", "RIFF....WEBP"},
            {"data.json", "{}"},
            {"notes.txt", "notes"},
            {"with space.js", "// spaced"},
            {juce::String::fromUTF8 (u8"señal.js"), "// accented"},
        };
        return contents;
    }

    // Looks up a request path in the suite's archive, handed over as a raw pointer and size.
    static std::optional<tembrel::web::WebBrowserComponent::Resource> serve (const juce::String& path)
    {
        return serveResource (path, {archive->getData(), archive->getSize()});
    }

    // Reads a resource's bytes back as UTF-8 text so they can be compared with the map's contents.
    static juce::String text (const tembrel::web::WebBrowserComponent::Resource& resource)
    {
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (resource.data.data()),
                                       static_cast<int> (resource.data.size()));
    }

    // Owned by the suite: created in SetUpTestSuite and freed in TearDownTestSuite.
    static inline juce::MemoryBlock* archive = nullptr;
};
} // namespace

TEST_F (ResourceProvider, ServesEntriesWithTheirTypes)
{
    const struct
    {
        const char* path;
        const char* entry;
        const char* mimeType;
    } cases[] = {
        {"/", "index.html", "text/html; charset=utf-8"},
        {"/?bundle=8f3a01", "index.html", "text/html; charset=utf-8"},
        {"/index.html", "index.html", "text/html; charset=utf-8"},
        {"/native_bridge.js?v=0123456789abcdef", "native_bridge.js", "application/javascript; charset=utf-8"},
        {"/premium.css", "premium.css", "text/css; charset=utf-8"},
        {"/assets/candy-snare.webp", "assets/candy-snare.webp", "image/webp"},
        {"/assets%2Fcandy-snare.webp", "assets/candy-snare.webp", "image/webp"},
        {"/data.json", "data.json", "application/json"},
        {"/notes.txt", "notes.txt", "application/octet-stream"},
        {"/with+space.js", "with space.js", "application/javascript; charset=utf-8"},
        {"/with%20space.js", "with space.js", "application/javascript; charset=utf-8"},
        {"/se%C3%B1al.js", u8"señal.js", "application/javascript; charset=utf-8"},
    };

    // Each case gives a path as the page would ask for it, the entry it must resolve to and the
    // expected type; "/" and a query-only path fall back to index.html, and an extension with no
    // listed type, like .txt, gets application/octet-stream.
    for (const auto& c : cases)
    {
        const auto resource = serve (c.path);
        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (resource->mimeType, c.mimeType) << c.path;
        // The entry name is read as UTF-8 so the accented case finds its key in the map.
        EXPECT_EQ (text (*resource), files().at (juce::String::fromUTF8 (c.entry))) << c.path;
    }
}

TEST_F (ResourceProvider, RefusesWhatIsNotAFileOfThePage)
{
    // Every path here must yield no resource: names match exactly, folders are never served, dot
    // pairs are refused after decoding, backslashes are not separators, and an encoded NUL stays
    // part of the name.
    for (const auto* path : {
             "/Index.html",                // letter case counts
             "/assets/",                   // a folder, even when the archive lists it
             "/assets",                    //
             "/missing.js",                //
             "/../index.html",             // climbing out
             "/%2E%2E/index.html",         // decoded before the test
             "/a..b.js",                   // two dots anywhere
             "/assets\\candy-snare.webp",  //
             "/assets%5Ccandy-snare.webp", //
             "index.html",                 // no leading slash
             "",                           //
             "?/index.html",               //
             "/index.html%00.js",          // a NUL ends no name: looked up as written, nothing has it
             "/index.html%00",             //
             "/%00",                       //
         })
        EXPECT_FALSE (serve (path).has_value()) << path;
}

TEST_F (ResourceProvider, DamagedArchiveServesNothing)
{
    juce::MemoryBlock damaged (*archive);
    // Halving the size cuts off the end of the zip, so the archive can no longer be read; an empty
    // range must serve nothing too.
    damaged.setSize (damaged.getSize() / 2);
    EXPECT_FALSE (serveResource ("/", {damaged.getData(), damaged.getSize()}).has_value());
    EXPECT_FALSE (serveResource ("/", {}).has_value());
}

// Checks the archive built into the program: it has entries, includes index.html, has no directory
// entries, and every entry carries the same fixed local time.
TEST (EmbeddedPageArchive, HoldsFilesOnlyWithFixedTimes)
{
    const auto embedded = tembrel::webui::embeddedPageArchive();
    juce::MemoryInputStream stream (embedded.data, embedded.size, false);
    juce::ZipFile zip (stream);

    ASSERT_GT (zip.getNumEntries(), 0);
    EXPECT_GE (zip.getIndexOfFileName ("index.html"), 0);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry (i);
        EXPECT_FALSE (entry.filename.endsWithChar ('/')) << entry.filename;
        EXPECT_EQ (entry.fileTime, juce::Time (1980, 0, 1, 0, 0, 0, 0, true)) << entry.filename;
    }

    // The page is asked for with the archive's own tag as its query, which lookup ignores, so
    // index.html comes back as HTML.
    const auto page = serveResource ("/?bundle=" + tembrel::webui::archiveTag (embedded), embedded);
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
}
