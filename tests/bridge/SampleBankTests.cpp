/*
 * Tests for adding samples to the bridge's bank, with the audio sent either as base64 text or as
 * raw bytes in a SharedBytes object. Every refusal must leave four totals unchanged: bank entries,
 * decoded samples stored, base64 characters counted and decoded bytes. Other tests check each
 * limit at its edge (duration, sample rate, decoded memory, characters over the whole bank, entry
 * count), what an entry keeps from its record, and that odd but decodable base64 texts are stored
 * exactly as they were sent. Some tests set counters directly through the test-access hooks and
 * put them back afterwards.
 */
#include "WavFixtures.h"
#include "WebDocumentFixtures.h"

#include "bridge/JsonObjects.h"
#include "engine/SharedBytes.h"

#include <cmath>
#include <cstring>

using namespace tembrel::test;

namespace
{
// Fails the test when the return value and the message disagree: success must leave the error
// empty and a refusal must set it. The caller then gets "" for success and the message otherwise.
juce::String addError (TembrelProcessor& processor, const juce::var& record)
{
    juce::String error;
    const auto ok = processor.bridge.addWebSample (record, error);
    EXPECT_EQ (ok, error.isEmpty()) << error;
    return ok ? juce::String() : error;
}

// A snapshot of the four counters a refusal must leave unchanged, compared field by field.
struct Totals
{
    size_t entries, stored;
    int64_t characters, bytes;
    bool operator== (const Totals& o) const
    {
        return entries == o.entries && stored == o.stored && characters == o.characters && bytes == o.bytes;
    }
};

/** A record carrying its file as bytes, as the request-body channel hands it over. */
juce::var fileRecord (const juce::String& assetId, const juce::MemoryBlock& file)
{
    // Copies the file into a reference-counted SharedBytes object. The var keeps a reference to
    // it, so the record still holds the bytes after this local pointer goes.
    tembrel::SharedBytes::Ptr bytes (new tembrel::SharedBytes());
    const auto* data = static_cast<const uint8_t*> (file.getData());
    bytes->bytes.assign (data, data + file.getSize());
    auto* o = new juce::DynamicObject();
    o->setProperty ("assetId", assetId);
    o->setProperty ("file", juce::var (bytes.get()));
    return o;
}

// Decodes the WAV fixture back to bytes, so that the same audio can be sent both as a file and as
// text.
juce::MemoryBlock wavFile (int frames)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, wavBase64 (frames));
    return out.getMemoryBlock();
}

Totals totals (TembrelProcessor& p)
{
    return {p.bridge.bank().size(), p.samples.count(), p.bridge.bankCharacters(), p.samples.bytesUsed()};
}
} // namespace

TEST (SampleBank, RefusalsLeaveBankStoreAndTotalsAsTheyWere)
{
    const auto good = wavBase64 (100);
    struct Case
    {
        juce::var record;
        const char* error;
    };
    // The 37,748,737-character text is not a multiple of four, yet it gets the size message and
    // not the base64 message, so length is checked before the text is decoded. The zero-filled
    // file of exactly maxSampleFileBytes passes the size check and fails only as audio.
    const Case cases[] = {
        {sampleRecord ("", good), u8"Muestra inválida o mayor de 25 MB"},
        {sampleRecord (juce::String::repeatedString ("a", 101), good), u8"Muestra inválida o mayor de 25 MB"},
        {sampleRecord ("a", ""), u8"Muestra inválida o mayor de 25 MB"},
        {sampleRecord ("a", juce::String::repeatedString ("A", 37748737)), u8"Muestra inválida o mayor de 25 MB"},
        {juce::var ("not an object"), u8"Muestra inválida o mayor de 25 MB"},
        {sampleRecord ("a", "abc"), u8"Base64 inválido"},
        {sampleRecord ("a", "QUJD@@@@"), u8"Base64 inválido"},
        {sampleRecord ("a", juce::Base64::toBase64 ("not audio at all")),
         u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"},
        {sampleRecord ("a", wavBase64 (1)), u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"},
        {sampleRecord ("a", wavBase64 (2, 7999.0)), u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"},
        {sampleRecord ("a", wavBase64 (2, 384001.0)), u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"},
        {sampleRecord ("a", wavBase64 (30 * 8000 + 1, 8000.0)),
         u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"},
        {fileRecord ("a", {}), u8"Muestra inválida o mayor de 25 MB"},
        {fileRecord ("a", juce::MemoryBlock (tembrel::WebBridge::maxSampleFileBytes + 1, true)),
         u8"Muestra inválida o mayor de 25 MB"},
        {fileRecord ("a", juce::MemoryBlock (tembrel::WebBridge::maxSampleFileBytes, true)),
         u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"},
        {fileRecord ("a", juce::MemoryBlock ("not audio at all", 16)),
         u8"Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"},
        {fileRecord ("kept", wavFile (101)), u8"El identificador de muestra ya contiene otro archivo"},
    };

    // "kept" goes in first so that the last case has an id to collide with, and so the baseline
    // totals include an entry.
    auto processor = makeStandaloneProcessor();
    ASSERT_EQ (addError (*processor, sampleRecord ("kept", good)), "");
    const auto before = totals (*processor);
    for (const auto& c : cases)
    {
        EXPECT_EQ (addError (*processor, c.record), utf8 (c.error))
            << tembrel::test::toJson (c.record).substring (0, 80);
        EXPECT_TRUE (totals (*processor) == before);
    }
}

// Files of every length modulo 3, so that each way base64 text ends is met.
TEST (SampleBank, FileBytesAreKeptAsTheBase64TextTheyWouldHaveBeenSentAs)
{
    auto processor = makeStandaloneProcessor();
    for (int frames = 100; frames <= 102; ++frames)
    {
        const auto file = wavFile (frames);
        const auto id = "file-" + juce::String (frames);
        ASSERT_EQ (addError (*processor, fileRecord (id, file)), "");
        // The new entry is the last one in the bank.
        const auto& entry = processor->bridge.bank().back();
        EXPECT_EQ (entry.assetId, id);
        EXPECT_NE (entry.decodedSample, nullptr);
        // A file sent as bytes is stored as its standard base64 encoding, padding included.
        EXPECT_EQ (entry.file.text(), juce::Base64::toBase64 (file.getData(), file.getSize())) << file.getSize();
        // The same file sent as text is the same entry.
        EXPECT_EQ (addError (*processor, sampleRecord (id, entry.file.text())), "");
        // Frames 100, 101 and 102 give one, two and three entries; sending the same text again
        // added nothing.
        EXPECT_EQ (processor->bridge.bank().size(), (size_t) (frames - 99));
    }
}

TEST (SampleBank, LimitsAtTheirEdges)
{
    auto processor = makeStandaloneProcessor();
    // Exactly 30 seconds, and the rate limits themselves, are accepted.
    EXPECT_EQ (addError (*processor, sampleRecord ("long", wavBase64 (30 * 8000, 8000.0))), "");
    EXPECT_EQ (addError (*processor, sampleRecord ("low", wavBase64 (2, 8000.0))), "");
    EXPECT_EQ (addError (*processor, sampleRecord ("high", wavBase64 (2, 384000.0))), "");

    // Decoded memory: a sample that would pass 256 MiB is refused before anything is read.
    auto& bytes = SampleStoreTestAccess::sampleStoreBytes (processor->samples);
    const auto small = wavBase64 (4);
    // A 4-frame sample takes 4 × 8 bytes, so this leaves exactly enough room for it, and the total
    // reaches 268,435,456 (256 MiB).
    bytes = 268435456 - 4 * 8;
    EXPECT_EQ (addError (*processor, sampleRecord ("fits", small)), "");
    EXPECT_EQ (bytes, 268435456);
    EXPECT_EQ (addError (*processor, sampleRecord ("full", small)), utf8 (u8"Límite de memoria de muestras alcanzado"));
    // The byte counter is reset so that the memory limit does not block the checks that follow.
    bytes = 0;

    // Base64 characters over the whole bank.
    auto& characters = WebBridgeTestAccess::bankCharacterTotal (processor->bridge);
    // This room fits exactly one more copy of the small text, which brings the total to
    // 67,108,864.
    characters = 67108864 - small.length();
    EXPECT_EQ (addError (*processor, sampleRecord ("last", small)), "");
    EXPECT_EQ (characters, 67108864);
    EXPECT_EQ (addError (*processor, sampleRecord ("over", small)),
               utf8 (u8"Límite de 64 MB de muestras codificadas por proyecto"));
    characters = 0;

    // Entries, listed or not.
    auto& bank = WebBridgeTestAccess::sampleBank (processor->bridge);
    // Unlisted copies of the first entry fill the bank to 4095, to show that unlisted entries
    // count toward the limit.
    while (bank.size() < 4095)
    {
        auto filler = bank.front();
        filler.assetId = "filler" + juce::String ((int) bank.size());
        filler.listed = false;
        bank.push_back (filler);
    }
    EXPECT_EQ (addError (*processor, sampleRecord ("4096th", small)), "");
    // The bank now holds 4096 entries, so a new id is refused. Sending the same id with the same
    // text again is still accepted, as the next line shows.
    EXPECT_EQ (addError (*processor, sampleRecord ("4097th", small)), utf8 (u8"Máximo 4096 muestras por instancia"));
    // An id already held with the same text still answers yes when the bank is full.
    EXPECT_EQ (addError (*processor, sampleRecord ("4096th", small)), "");
}

TEST (SampleBank, EntriesKeepTheirTextAndDecodedAudio)
{
    auto processor = makeStandaloneProcessor();
    // 50 mono 16-bit frames whose values rise by 0.01 per frame, so frame 10 should read about
    // 0.1.
    const auto mono = wavBase64 (50, 44100.0, 1, 16, [] (int f, int) { return (float) f / 100.0f; });
    // Four stereo 32-bit float frames: frame 1 is NaN and every other frame holds its channel
    // index, 0 on the left and 1 on the right.
    const auto nan = wavBase64 (4, 48000.0, 2, 32, [] (int f, int c) { return f == 1 ? std::nanf ("") : (float) c; });

    auto record = sampleRecord ("user-1", mono);
    ASSERT_EQ (addError (*processor, record), "");
    ASSERT_EQ (addError (*processor, record), "");                        // same id, same text: one entry
    ASSERT_EQ (addError (*processor, sampleRecord ("user-2", mono)), ""); // same audio, another id: decoded again

    auto withFields = sampleRecord ("user-3", nan);
    withFields.getDynamicObject()->setProperty ("name", "Bombo");
    withFields.getDynamicObject()->setProperty ("targetInst", "no instrument id");
    withFields.getDynamicObject()->setProperty ("listed", false);
    ASSERT_EQ (addError (*processor, withFields), "");
    // The id is already held with different text, so the record is refused and leaves no entry.
    EXPECT_EQ (addError (*processor, sampleRecord ("user-1", nan)),
               utf8 (u8"El identificador de muestra ya contiene otro archivo"));

    const auto& bank = processor->bridge.bank();
    ASSERT_EQ (bank.size(), 3u);
    EXPECT_EQ (processor->samples.count(), 3u);
    EXPECT_EQ (bank[0].name, "Muestra");
    EXPECT_EQ (bank[0].targetInst, "shaker");
    EXPECT_TRUE (bank[0].listed);
    EXPECT_EQ (bank[0].file.text(), mono);
    EXPECT_NE (bank[0].decodedSample, bank[1].decodedSample);
    EXPECT_EQ (bank[2].name, "Bombo");
    EXPECT_EQ (bank[2].targetInst, "no instrument id");
    EXPECT_FALSE (bank[2].listed);
    // The characters are counted once for each entry, so text shared by two ids counts twice.
    EXPECT_EQ (processor->bridge.bankCharacters(), 2 * mono.length() + nan.length());
    // Decoded memory is 8 bytes per frame whether the source was mono or stereo: 104 frames give
    // 832 bytes.
    EXPECT_EQ (processor->samples.bytesUsed(), (50 + 50 + 4) * 8);

    const auto& m = *bank[0].decodedSample;
    EXPECT_EQ (m.sampleRate, 44100.0);
    ASSERT_EQ (m.numFrames(), 50);
    // A mono source is copied to both channels.
    EXPECT_EQ (m.left, m.right);
    EXPECT_NEAR (m.left[10], 0.1f, 1e-4f);

    const auto& n = *bank[2].decodedSample;
    // The NaN in frame 1 is stored as 0 on both channels.
    EXPECT_EQ (n.left[1], 0.0f);
    EXPECT_EQ (n.right[1], 0.0f);
    EXPECT_EQ (n.right[2], 1.0f);
}

// Texts that decode to a file's bytes without being their own encoding (a padded group inside, or bits in the
// last characters that decoding drops) come from writers other than the page. The bank keeps each as it came:
// "bankGet" gives it back unchanged, it counts at its own length, and the file's own encoding is another text.
TEST (SampleBank, TextsThatAreNotTheBytesOwnEncodingAreKeptAsTheyCame)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto withStrayBits = [] (juce::String text)
    {
        // Finds the last data character before the padding, the third from the end after "==" and
        // the second from the end otherwise, whose low bits decoding throws away.
        const int at = text.endsWith ("==") ? text.length() - 3 : text.length() - 2;
        const auto value = (int) (std::strchr (alphabet, (char) text[at]) - alphabet);
        // Setting the lowest bit of that character's 6-bit value changes the text but not the
        // decoded bytes; the assertion below makes sure the text really changed.
        return text.substring (0, at) + juce::String::charToString ((juce::juce_wchar) alphabet[value | 1]) +
               text.substring (at + 1);
    };
    struct Case
    {
        int frames;
        const char* how;
    };
    for (const auto& c : {Case{100, "stray bits"}, Case{101, "stray bits"}, Case{100, "padding inside"}})
    {
        auto processor = makeStandaloneProcessor();
        const auto file = wavFile (c.frames);
        const auto own = juce::Base64::toBase64 (file.getData(), file.getSize());
        // "padding inside" encodes the first byte on its own, so a padded group sits in the middle
        // of the text, and then encodes the rest after it.
        const auto sent =
            juce::String (c.how) == "stray bits"
                ? withStrayBits (own)
                : juce::Base64::toBase64 (file.getData(), 1) +
                      juce::Base64::toBase64 (static_cast<const char*> (file.getData()) + 1, file.getSize() - 1);
        ASSERT_NE (sent, own) << c.how;

        ASSERT_EQ (addError (*processor, sampleRecord ("odd", sent)), "") << c.how;
        // The bank counts the text at the length it came with, not at the length of its standard
        // encoding.
        EXPECT_EQ (processor->bridge.bankCharacters(), sent.length()) << c.how;
        const auto got = processor->nativeCommand ("bankGet", tembrel::makeObject ({{"assetId", "odd"}}), -1);
        EXPECT_EQ (got["base64"].toString(), sent) << c.how;
        EXPECT_EQ (addError (*processor, sampleRecord ("odd", sent)), "") << c.how;
        // Under "odd", neither the standard encoding nor the raw bytes match the stored text, so
        // both are refused.
        EXPECT_EQ (addError (*processor, sampleRecord ("odd", own)),
                   utf8 (u8"El identificador de muestra ya contiene otro archivo"))
            << c.how;
        EXPECT_EQ (addError (*processor, fileRecord ("odd", file)),
                   utf8 (u8"El identificador de muestra ya contiene otro archivo"))
            << c.how;

        // The other way round: a file kept from its bytes is not the same as an odd text of them.
        ASSERT_EQ (addError (*processor, fileRecord ("own", file)), "") << c.how;
        // The reverse also holds: once an entry is stored from its bytes, the odd text is refused
        // under that id.
        EXPECT_EQ (addError (*processor, sampleRecord ("own", sent)),
                   utf8 (u8"El identificador de muestra ya contiene otro archivo"))
            << c.how;
        EXPECT_EQ (processor->bridge.bank().size(), 2u);
    }
}
