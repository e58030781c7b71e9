/*
 * Compares MD5 digests of known texts with their expected hex form, using the string helpers to
 * turn the raw digest into text.
 */
#include <gtest/gtest.h>

#include "rtl/Md5.h"
#include "rtl/Strings.h"

// The RFC's own suite, and lengths about the block's edges, where the padding takes
// one block or two.
TEST(Md5, DigestsTheSuiteAndEveryPaddingEdge) {
  // Padding adds at least 9 bytes, a marker and an 8-byte length, to blocks of 64. So 55 bytes
  // still fit one block and 56 need a second; likewise 119 fit two and 120 need a third.
  struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  for (const auto& c : cases) {
    const auto d = rtl::Md5Digest(c.text);
    // The digest is raw bytes, viewed as characters with an explicit size because it may contain
    // zeros. HexOf writes capitals, hence LowerCase to match the table.
    EXPECT_EQ(rtl::LowerCase(rtl::HexOf(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()))),
              c.digest)
        << c.text.size() << " bytes";
  }
}
