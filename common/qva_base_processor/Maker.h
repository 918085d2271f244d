#pragma once

namespace QVA
{
// The maker's per-user folder, shared by every plug-in on this layer: its settings file and the
// user presets live below it.
inline constexpr const char* makerFolderName = "Quorvane";
} // namespace QVA
