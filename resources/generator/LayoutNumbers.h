// The file of numbers and image names that the build substitutes into the layout script:
// one NAME=value line each, for placeholders @NAME@.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace skingen {

using LayoutNumbers = std::vector<std::pair<std::string, std::string>>;

/// The layout's numbers of the default skin (from SkinLayout.h).
LayoutNumbers DefaultSkinNumbers();

void WriteLayoutNumbers(const LayoutNumbers& numbers, const std::string& path);

}  // namespace skingen
