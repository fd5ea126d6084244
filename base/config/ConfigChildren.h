// Replacing all children of a configuration key at once: a list kept as numbered keys (the
// recent-file list) is stored whole in one write of its file, not one locked rewrite per key.
#pragma once

#include "base/config/ConfigKey.h"

#include <optional>
#include <string>
#include <vector>

namespace TealConfig {

// One child: its key name (no '/') and its value, an integer when number is set, else the text.
struct ConfigChild
{
    std::string name;
    std::optional<int> number;
    std::string text;
};

// Replaces every child of the key (made when missing) by these. A plug-in that exports the batch
// table ("Forms_Config_Batch_V1") writes the key's file once; another is written key by key.
// Answers whether the children were stored; a failure is logged, never thrown.
bool ReplaceConfigChildren(const ConfigKey& key, const std::vector<ConfigChild>& children);

} // namespace TealConfig
