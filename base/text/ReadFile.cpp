/*
 * Reads a whole file through the platform call and turns any std::system_error into
 * TEAL::IOException naming the path.
 */
#include "base/text/ReadFile.h"

#include "base/errors/Exception.h"
#include "platform/FileRead.h"

#include <boost/format.hpp>
#include <system_error>

namespace TextConversion {

void ReadFileToString(const std::string& path, std::ios::openmode /*mode*/, std::string& out)
{
    try {
        out = Platform::ReadWholeFile(path);
    } catch (const std::system_error&) {
        // The platform's error text is dropped, and only the path reaches the message.
        throw TEAL::IOException(TEAL_CONTEXT("ReadFile", "$Revision: 1.2 $", 30),
                                (boost::format("Unable to read from file '%s'.") % path).str());
    }
}

} // namespace TextConversion
