// Writing an output file of the score tool.
#pragma once

#include <string>
#include <string_view>

namespace zelvanor {

// Writes `data` to `path` through a sibling temporary file and a rename, so
// `path` is either left as it was or complete. Throws std::system_error
// naming the path and the cause; no temporary file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view data);

}  // namespace zelvanor
