#pragma once
// The files and folders a test or bench reaches outside itself (a library it registers,
// a helper program it starts, a folder of data), as the build recorded them in
// build-paths beside the running program. They are read at run time rather than
// compiled in: a path in a compile command differs from one clone to the next, and
// the compiler cache would then miss every source of the program.
#include <string>

namespace standin {

// The path recorded under Name ("QORMP3_LIBRARY"). A name the file lacks, or a file
// that cannot be read, ends the program with a message naming it: a test without its
// files has nothing to check.
const std::string& BuildPath(const std::string& name);

}  // namespace standin
