#pragma once
// kestrel --help: the usage text, which is also the source of the manual page
// kestrel(1) (help2man turns its "Usage:" line, its indented lists and its
// "Environment:", "Files:" and "Examples:" paragraphs into the page's
// sections). The options are listed from the option table itself, so that
// the page never differs from what the program takes.

#include <string>

#include "base/parameter_file.h"

namespace kestrel {

std::string kestrelUsage(const ParameterFile& options);

// A default value as the usage shows it: the home folder as "~" and the
// temporary folder as "$TMPDIR", so that the text does not depend on who
// runs the program (the manual page is made at build time).
std::string shownDefault(const Option& option);

}  // namespace kestrel
