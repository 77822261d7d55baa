#pragma once
// The dictionary wing as the rest of the engine and the front ends see it:
// a file of lines to look for, read into its list, and a matcher that
// sees the very bytes the counter reads, so a line is found wherever its
// bytes stand, inside longer words and across the end of one entry alike.
// Nothing inside the wing includes this header.

#include "engine/dictionary/dictionary_file.h"
#include "engine/dictionary/dictionary_list.h"
#include "engine/dictionary/matcher.h"
