#pragma once
// Where the deployment's services are. The program carries built-in addresses under
// the reserved domain mivo.example; a file of "Key=Value" lines, named by the
// environment variable VIZU_ENDPOINTS, replaces those it names (the composition root
// reads it once at start). So the program can be pointed at the stand-in servers of
// the tests, or at any other deployment, without a new build.
#include <string>
#include <vector>

#include "rtl/ReadResult.h"

namespace vizu {

// One address the file may set: its key and the setting it replaces.
struct TEndpoint {
  const char* Key;
  std::string* Value;
};

// The file VIZU_ENDPOINTS names; "" when the variable is unset or empty.
std::string EndpointsFileName();

// Sets every listed address whose key the file holds; absent keys keep their value.
// Blank lines and lines starting with "#" are skipped; spaces around key and value do
// not count. A line without "=", or with a key the list does not know, refuses the
// whole file and nothing is set: a mistyped key would otherwise leave a built-in
// address in use unnoticed.
rtl::TReadResult ApplyEndpointsFile(const std::string& FileName, const std::vector<TEndpoint>& Endpoints);

}  // namespace vizu
