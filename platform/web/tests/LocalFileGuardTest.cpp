/*
 * Checks which local files a page opened from disk can read by script. It builds a folder tree
 * with a page, loads the page in a real browser, then has the page request each file and compares
 * the text it got, or the word "refused", with what is expected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rtl/Streams.h"
#include "testing/QtLoop.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "web/WebBrowser.h"

namespace {


// A page read from disk asks for files beside it, below it, above it and through a
// link that leads out of its folder.
TEST(LocalFileGuard, AFilePageReadsOnlyItsOwnFolder) {
  web::PrepareEngine();
  vcl::Application().Initialize();
  standin::TTempFolder temp;
  const std::string root = temp.Path(), cache = root + "/cache/";
  std::filesystem::create_directories(cache + "sub");
  rtl::WriteFileBytes(root + "/secret.txt", "SECRET");
  rtl::WriteFileBytes(cache + "beside.txt", "BESIDE");
  rtl::WriteFileBytes(cache + "sub/below.txt", "BELOW");
  rtl::WriteFileBytes(cache + "a.js", "window.fromScript = 'loaded';");
  // The link's own path lies inside the page's folder and only its target is outside, so comparing
  // path text alone would let it through.
  std::filesystem::create_symlink(root + "/secret.txt", cache + "link.txt");
  rtl::WriteFileBytes(cache + "p.html", "<html><head><script src=\"a.js\"></script></head><body>p</body></html>");

  web::TWebBrowser browser;
  // Must be set before Navigate, which drops file addresses otherwise.
  browser.AllowLocalFiles = true;
  bool complete = false;
  browser.OnDocumentComplete = [&](const std::string&) { complete = true; };
  browser.Navigate("file://" + cache + "p.html");
  ASSERT_TRUE(standin::LoopUntil([&] { return complete && !browser.Busy(); }));
  auto eval = [&](const std::string& script) {
    std::string result;
    bool done = false;
    // The result comes through a callback, so the loop has to run until it arrives before the
    // captured locals go out of scope.
    browser.RunScript(script, [&](const std::string& r) {
      result = r;
      done = true;
    });
    standin::LoopUntil([&] { return done; });
    return result;
  };
  // The script beside the page ran, so ordinary subresources load too, not just requests made by
  // script.
  EXPECT_EQ(eval("String(window.fromScript)"), "loaded");
  const std::pair<std::string, std::string> reads[] = {
      {cache + "beside.txt", "BESIDE"}, {cache + "sub/below.txt", "BELOW"},
      {root + "/secret.txt", "refused"}, {cache + "link.txt", "refused"}, {"/etc/hostname", "refused"},
  };
  // The request is synchronous, so its text can be returned directly; a blocked one throws in
  // send() and the catch turns that into "refused".
  for (const auto& [file, expected] : reads)
    EXPECT_EQ(eval("(function(){try{var x=new XMLHttpRequest();x.open('GET','file://" + file +
                   "',false);x.send();return x.responseText;}catch(e){return 'refused';}})()"),
              expected)
        << file;
}

}  // namespace
