#pragma once

#include <cstddef>
#include <string>

// Chat text as people type it: lines of a name, ": " and words between blanks, each ended by
// CR LF, of some ten to a hundred and fifty bytes; `size` bytes of it, always the same ones.
std::string ChatText(std::size_t size);
