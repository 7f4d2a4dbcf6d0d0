// Where the program finds its companions (the chart and browser plugins, the
// cleaner) and where it may write one: beside the program in a build tree,
// in lib/velmora beside the bin folder of an installed or relocated tree,
// which is never written to.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::app {

// The companions' folder of an installed tree, relative to the program's
// folder (bin/); cmake/Packaging.cmake installs them there.
inline constexpr std::string_view kInstalledCompanions = "../lib/velmora";

// True when `programFolder` is the bin folder of an installed tree.
bool IsInstalledTree(const std::filesystem::path& programFolder);

// Where the plugins lie: lib/velmora of an installed tree, else the program's
// own folder (a build tree puts them beside the program).
std::filesystem::path CompanionFolder(const std::filesystem::path& programFolder);

// The folder of the cleaner called `cleanerName`. A build tree keeps it beside
// the program, as always. An installed tree uses what is already there, in
// this order: beside the program (left there by an earlier build), in the
// seller's data folder (which the seller may replace), in lib/velmora (the
// installed one); with none of them it is written to the data folder.
std::filesystem::path CleanerFolder(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& dataFolder,
                                    std::string_view cleanerName);

}  // namespace velmora::app
