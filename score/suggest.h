// "Did you mean ...": the known word closest to a misspelt one.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace zelvanor {

// The choice that `word` is most plausibly a slip for: within one edit
// (a letter wrong, missing, extra, or two letters swapped) for words of up
// to four letters, two for longer ones, ignoring letter case. Nothing when
// no choice is that close.
std::optional<std::string_view> ClosestWord(std::string_view word,
                                            std::span<const std::string_view> choices);
inline std::optional<std::string_view> ClosestWord(
    std::string_view word, std::initializer_list<std::string_view> choices) {
  return ClosestWord(word, std::span(choices.begin(), choices.size()));
}

}  // namespace zelvanor
