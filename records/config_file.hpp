#pragma once
// CONFIG.QLN.

#include <string>

#include "core/context.hpp"

namespace quillon {

inline constexpr const char* kConfigFileName = "CONFIG.QLN";

// Defaults, then the file. A missing file is error 53 (start-up's recovery then applies the
// settings of an empty file with emptyConfiguration()).
void loadConfiguration(Context& ctx);
// The settings of an empty configuration file.
void emptyConfiguration(Context& ctx);
// Writes the file anew; the old one is replaced only by a complete new one.
void saveConfiguration(Context& ctx);
// The file's text for the settings, book and scan list held now.
std::string configurationText(const Context& ctx);
// Whether they differ from what was loaded at start-up: only then has the operator anything in
// them to lose.
bool configurationDiffersFromLoaded(const Context& ctx);
// The same contents under another name, for settings rescued when the run is cut short: in the
// current directory, or in the one named by its path.
void saveConfigurationAs(Context& ctx, const std::string& fileName,
                         const std::string& directory = ".");

}  // namespace quillon
