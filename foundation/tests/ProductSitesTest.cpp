#include "foundation/ProductSites.h"

#include <gtest/gtest.h>

#include "foundation/AppGlobals.h"

using namespace vizu;

namespace {

// An address is the product's only when scheme, host and port are those of a
// configured service; look-alike hosts, user parts and other ports are not.
TEST(ProductSites, OriginsAreComparedByScheme_HostAndPort) {
  rtl::TInstalledCopy<TProgramState> program;
  program.ClientServiceUrl = "http://client.mivo.example/";
  program.MediaMirrorHosts = {"media1.mivo.example:8080", "", ""};
  struct Case {
    const char* url;
    bool product;
  } cases[] = {
      {"http://client.mivo.example/Book/?WorkAction=DeleteBook", true},
      {"http://CLIENT.mivo.example.:80/x", true},
      {"http://client.mivo.example", true},
      {"http://media1.mivo.example:8080/f.mp3", true},
      {"http://media1.mivo.example/f.mp3", false},
      {"https://client.mivo.example/", false},
      {"http://client.mivo.example:8081/", false},
      {"http://client.mivo.example.evil.test/", false},
      {"http://client.mivo.example@evil.test/", false},
      {"http://evil.test\\@client.mivo.example/", false},
      {"http://evil.test/client.mivo.example/", false},
      {"mivo://client.mivo.example/", false},
      {"file://client.mivo.example/etc/passwd", false},
      {"client.mivo.example", false},
      {"http://client.mivo.example:99999/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProductOrigin(c.url), c.product) << c.url;
}

// The list is whatever the installed sites name, read at each question.
TEST(ProductSites, TheInstalledListDecides) {
  struct TSites : IProductSites {
    std::vector<std::string> ServiceUrls() const override { return {"https://user.example:8443"}; }
  } sites;
  EXPECT_FALSE(IsProductOrigin("https://user.example:8443/login"));
  rtl::TInstallScope<IProductSites> scope(sites);
  EXPECT_TRUE(IsProductOrigin("https://user.example:8443/login"));
  EXPECT_FALSE(IsProductOrigin("http://client.mivo.example/"));
}

}  // namespace
