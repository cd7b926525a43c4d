// The module's two classes: the instrument's component (processor) and its edit controller.
#pragma once

#include <pluginterfaces/base/funknown.h>

namespace plain
{
inline const Steinberg::TUID processorId = INLINE_UID (0x5c1a7e02, 0x4b8d4f31, 0x9e27a0d4, 0x61f3b8c5);
inline const Steinberg::TUID controllerId = INLINE_UID (0x5c1a7e02, 0x4b8d4f31, 0x9e27a0d4, 0x61f3b8c6);

inline constexpr const char* name = "Plain Synth";
inline constexpr const char* vendor = "Cadro Tembrel";
inline constexpr const char* version = "0.1.0";
} // namespace plain
