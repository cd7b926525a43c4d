#include "FileDialog.h"

namespace tembrel
{
namespace
{
    class NativeFileDialog final : public FileDialog
    {
    public:
        explicit NativeFileDialog (const Settings& settings)
            : chooser (settings.title, settings.initialFile, settings.patterns, true, false, nullptr)
        {
        }

        void launch (int flags, Callback callback) override
        {
            chooser.launchAsync (flags, [callback = std::move (callback)] (const juce::FileChooser& finished)
                                 { callback (finished.getResult()); });
        }

    private:
        juce::FileChooser chooser;
    };
} // namespace

FileDialog::Factory FileDialog::native()
{
    return [] (const Settings& settings) { return std::make_unique<NativeFileDialog> (settings); };
}
} // namespace tembrel
