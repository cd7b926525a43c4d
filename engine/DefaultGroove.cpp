#include "Project.h"
#include "StylePresets.h"

namespace tembrel
{
// The default groove is the first built-in style, "Pop · Radio".
void loadDefaultGroove (Project& project) noexcept { applyStylePreset (project, 0); }

} // namespace tembrel
