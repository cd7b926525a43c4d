/*
 * Renders the values as PropertiesFile XML in memory, makes the folder, and replaces the file with
 * replaceFileWithBytes. On failure, writeFailureReason probes the folder with statvfs and access
 * to name the likeliest cause, checked in a fixed order and ending in a general sentence.
 */
#include "SettingsWrite.h"

#include "../engine/FileReplace.h"

#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

void tembrel::writeSettingsText (juce::OutputStream& out, const juce::StringPairArray& values)
{
    juce::XmlElement doc ("PROPERTIES");
    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", keys[i]);
        // JUCE tries every value as XML; only text that opens with '<' can be some.
        std::unique_ptr<juce::XmlElement> child;
        // The value "<x a='1'/>" becomes a child element, while "42" is never parsed and goes into
        // the val attribute.
        if (texts[i].trimStart().startsWithChar ('<'))
            child = juce::parseXML (texts[i]);
        // Text that starts with '<' but does not parse falls back to the attribute.
        if (child != nullptr)
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", texts[i]);
    }

    doc.writeTo (out, {});
}

juce::String tembrel::writeFailureReason (const juce::File& folder, size_t bytes)
{
    if (!folder.isDirectory())
        return text ("la carpeta no existe y no se pudo crear");
    // The empty braces zero the struct before statvfs fills it.
    struct statvfs volume
    {
    };
    const auto path = folder.getFullPathName();
    if (::statvfs (path.toRawUTF8(), &volume) == 0)
    {
        if ((volume.f_flag & ST_RDONLY) != 0)
            return text ("el sistema de archivos es de solo lectura");
        if (::access (path.toRawUTF8(), W_OK) != 0)
            return text ("no hay permiso de escritura en la carpeta");
        // The product is taken in 64 bits, and 4096 bytes of margin are required: a 3000-byte file
        // needs at least 7096 bytes available.
        if ((unsigned long long) volume.f_bavail * volume.f_frsize < (unsigned long long) bytes + 4096u)
            return text ("no queda espacio en el disco");
    }
    else if (::access (path.toRawUTF8(), W_OK) != 0)
        return text ("no hay permiso de escritura en la carpeta");
    return text ("el sistema no pudo escribir el archivo");
}

juce::String tembrel::writeSettingsFile (const juce::File& file, const juce::StringPairArray& values)
{
    juce::MemoryOutputStream bytes;
    writeSettingsText (bytes, values);
    const auto folder = file.getParentDirectory();
    // The folder test also passes when the folder already exists.
    if (folder.createDirectory() &&
        replaceFileWithBytes (file, bytes.getData(), bytes.getDataSize()) == FileReplaceResult::written)
        return {};
    return text ("No se pudo guardar la sesión en ") + file.getFullPathName() + ": " +
           writeFailureReason (folder, bytes.getDataSize()) + ".";
}
