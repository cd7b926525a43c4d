/*
 * Supplies the operating system's file dialogs through juce::FileChooser and keeps the desktop's
 * dialog program in front of the owner's window. `launch` lists this process's zenity and kdialog
 * children before and after starting the chooser. A child that appears only in the second list is
 * taken as this dialog's program, and `raise` brings that program's window forward. While the
 * chooser starts, WINDOWID names the owner's top-level window so the program can attach to it; the
 * previous value is put back afterwards. The factory holds the owner through a SafePointer, so a
 * dialog made after the owner is gone gets no parent window.
 */
#include "FileDialog.h"

#include "webview/component/XWindowQueries.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace tembrel
{
namespace
{
    // JUCE runs the desktop's dialog (zenity) as a child program; it is found by its process.
    std::vector<int> dialogProcesses()
    {
        std::vector<int> found;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "[0-9]*"))
        {
            // The name is taken between the first '(' and the last ')' because it may itself hold
            // spaces or parentheses. The fields are split only after that last ')', and index 2 of
            // that split is read as the parent's pid.
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            const auto comm = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
            if (fields.size() > 2 && fields[2].getIntValue() == ::getpid() && (comm == "zenity" || comm == "kdialog"))
                found.push_back (entry.getFileName().getIntValue());
        }
        return found;
    }

    /** Names `window` in WINDOWID while the dialog program starts: zenity makes its dialog transient for that
        window, so the window manager keeps it in front of it. The variable is as it was afterwards. */
    class ScopedParentWindow
    {
    public:
        explicit ScopedParentWindow (unsigned long window)
        {
            // Zero means no owner window was found: the environment is left alone, and since `set`
            // stays false the destructor changes nothing.
            if (window == 0)
                return;
            // The old value is kept so the destructor can restore it exactly; when there was none,
            // the variable is removed again.
            if (const char* old = std::getenv ("WINDOWID"))
                previous = old;
            ::setenv ("WINDOWID", std::to_string (window).c_str(), 1);
            set = true;
        }

        ~ScopedParentWindow()
        {
            if (!set)
                return;
            if (previous.has_value())
                ::setenv ("WINDOWID", previous->c_str(), 1);
            else
                ::unsetenv ("WINDOWID");
        }

    private:
        bool set = false;
        std::optional<std::string> previous;
    };

    class NativeFileDialog final : public FileDialog
    {
    public:
        NativeFileDialog (const Settings& settings, juce::Component* ownerIn)
            : owner (ownerIn), chooser (settings.title, settings.initialFile, settings.patterns, true, false, nullptr)
        {
        }

        void launch (int flags, Callback callback) override
        {
            // The new pid is found by comparing the lists before and after launching. If several
            // new ones appear, the last in the list wins; if none appears, `process` stays 0 and
            // `raise` does nothing.
            const auto before = dialogProcesses();
            {
                unsigned long parent = 0;
                if (auto* peer = owner != nullptr ? owner->getPeer() : nullptr)
                    parent = web::xwindows::topLevelOf (reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()));
                // The scope closes right after launchAsync, so only a program started during that
                // call sees this WINDOWID.
                ScopedParentWindow parentWindow (parent);
                chooser.launchAsync (flags, [callback = std::move (callback)] (const juce::FileChooser& finished)
                                     { callback (finished.getResult()); });
            }
            for (const auto pid : dialogProcesses())
                if (std::find (before.begin(), before.end(), pid) == before.end())
                    process = pid;
        }

        void raise() override
        {
            if (process > 0)
                web::xwindows::activate (web::xwindows::findTopLevelOfProcess (process));
        }

    private:
        juce::Component::SafePointer<juce::Component> owner;
        juce::FileChooser chooser;
        int process = 0; // the dialog program, once it runs
    };
} // namespace

FileDialog::Factory FileDialog::native (juce::Component& owner)
{
    // If the owner is deleted, getComponent() yields nullptr, and `launch` then skips looking up a
    // parent window.
    juce::Component::SafePointer<juce::Component> safe (&owner);
    return [safe] (const Settings& settings) -> std::unique_ptr<FileDialog>
    { return std::make_unique<NativeFileDialog> (settings, safe.getComponent()); };
}
} // namespace tembrel
