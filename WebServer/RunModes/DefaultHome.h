// The browsers' home folder of a server or service started without --home: "home" below the
// program's data folder, made at start, so that browsers can open and save files out of the box.
#pragma once

#include <string>

namespace TealProxy {

// With limited file access and no home folder set: makes "<data folder>/home" and sets it as the
// home folder (the working folder stays as it is). Answers the start line that names the folder
// (the one --home named too; saying so when the program cannot write into it), or, when it cannot
// be made, the line saying that file operations are
// off until --home names one; "" when there is nothing to say (a console). Call before threads
// start.
std::string UseDefaultHomeFolder();

} // namespace TealProxy
