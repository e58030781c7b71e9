/*
 * Tests the offline web cache from the naming of files to the serving of stored pages. A queued
 * address is downloaded, stored with state 0, searched for parts and rewritten to point at local
 * copies; a state above 0 marks it complete. Most tests call Step by hand on a cache that was
 * never started, so each stage can be checked in turn. The free functions such as CachedPageUrl
 * reach the cache through WebCacheState, while an index file in the cache folder carries the
 * entries over to a new cache object.
 */
#include "foundation/WebCache.h"

#include <algorithm>
#include <optional>

#include "TransferTestSupport.h"
#include "foundation/AppGlobals.h"
#include "testing/StandInServer.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

using namespace vizu;
using vizu_test::Reply;

namespace {

// The key drops the scheme, is lower case, and loses the query for scripts and styles but keeps it
// for pages. In the name / becomes _f, ? becomes _b, & becomes _c, % becomes _m and _ itself
// becomes _a, so a real underscore differs from a code. An extension is added only where the key
// does not already end in it: a.com/x.js gives s_a.com_fx.js, but a.com/d/ gives
// s_a.com_fd_f.html.
TEST(WebCacheNames, KeysExtensionsAndFileNames) {
  struct {
    std::string url, key, name;
  } cases[] = {
      {"http://a.com/x.js?v=3", "a.com/x.js", "s_a.com_fx.js"},
      {"http://a.com/c.aspx?id=5", "a.com/c.aspx?id=5", "s_a.com_fc.aspx_bid=5.html"},
      {"HTTP://A.com/S/style.CSS?t=1", "a.com/s/style.css", "s_a.com_fs_fstyle.css"},
      {"http://a.com/d/", "a.com/d/", "s_a.com_fd_f.html"},
      {"http://pic.mivo.example/set/", "pic.mivo.example/set/", "s_pic.mivo.example_fset_f.js"},
      {"http://a.com/p_1.jsp?a=1&b=%20", "a.com/p_1.jsp?a=1&b=%20", "s_a.com_fp_a1.jsp_ba=1_cb=_m20.html"},
      {"http://a.com/pic.gif", "a.com/pic.gif", "s_a.com_fpic.gif"},
      {"http://a.com", "a.com", "s_a.com.html"},
  };
  for (const auto& c : cases) {
    const std::string key = WebCacheUrlKey(c.url);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(WebCacheFileName(key, WebCacheExtension(key, "pic.mivo.example")), c.name) << c.url;
  }

  // The encoded key is cut at 100 characters: "a.com_f" is 7 and leaves room for 93 letters. With
  // the leading "s_" that makes 102, followed by a random number of one to three digits and the 3
  // characters of ".js".
  const std::string longKey = "a.com/" + std::string(140, 'p') + ".js";
  ASSERT_EQ(longKey.size(), 149u);
  for (int k = 0; k < 20; ++k) {
    const std::string name = WebCacheFileName(longKey, ".js");
    const std::string number = name.substr(102, name.size() - 102 - 3);
    EXPECT_EQ(name.substr(0, 102), "s_a.com_f" + std::string(93, 'p'));
    EXPECT_TRUE(rtl::EndsText(".js", name));
    EXPECT_TRUE(!number.empty() && number.size() <= 3 &&
                std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << name;
  }
  EXPECT_EQ(WebCacheFolderUrl("/opt/my app^`/temp/cache/"), "file:///opt/my%20app%5e%60/temp/cache/");
}

// Gives the numbers 0, 1, 2, ... as random picks, so two names of one long key differ.
class TCountingRandom : public rtl::IRandomSource {
 public:
  // The result is meant for scaling by value * 1000 / 2^32, which gives back the counter. For 1 it
  // is 4294967 + 1, and 4294968000 / 2^32 is just over 1; without the added 1 the division would
  // round down to 0. The shift needs 64 bits.
  uint32_t Next32() override { return static_cast<uint32_t>((uint64_t{next_++} << 32) / 1000 + 1); }

 private:
  uint32_t next_ = 0;
};

// Fixture with a cache folder inside the test's own temporary folder, its own copy of the program
// state, and random picks that can be foreseen. Settings and cache state are global, so they are
// reset both before and after each test.
class WebCache : public vizu_test::TTransferTest {
 protected:
  WebCache() : CacheDir(Dir + "/app/temp/cache/") {
    UserSettings().Reset();
    WebCacheState().Reset();
    program.ClientServiceUrl = Server.Url("/");  // the stand-in is the product's site
  }
  // Resetting the state destroys an installed cache while the server, the clock and the random
  // source still exist, since members and base class go after this body.
  ~WebCache() override {
    WebCacheState().Reset();
    UserSettings().Reset();
  }

  // Steps the cache until it has nothing left to do, letting downloads finish.
  void Settle(TCacheWebUrlThread& cache) {
    int idle = 0;
    for (int n = 0; n < 5000 && idle < 2; ++n) {
      if (cache.State == 2) {
        ASSERT_TRUE(Services.RunUntil([&] { return cache.State != 2; }));
        idle = 0;
      } else {
        idle = cache.Step() ? 0 : idle + 1;
      }
    }
    ASSERT_EQ(idle, 2) << "the cache never settled";
  }

  // Compares keys, not addresses, so "/d/x.js" also finds the script that was requested with a
  // query.
  static std::optional<TCacheEntry> Entry(const std::vector<TCacheEntry>& entries, const std::string& url) {
    for (const auto& e : entries)
      if (e.Key == WebCacheUrlKey(url)) return e;
    return std::nullopt;
  }

  std::string Read(const std::string& path) {
    std::string bytes;
    rtl::ReadFileBytes(path, bytes);
    return bytes;
  }

  // Lists stored copies and leftover temporary files, but not the index or the fail list. Sorting
  // makes the result comparable with a fixed list.
  std::vector<std::string> CacheFiles() {
    std::vector<std::string> names;
    for (const auto& n : rtl::ListFolder(CacheDir))
      if (n.rfind("s_", 0) == 0 || rtl::EndsText(".tmp", n)) names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
  }

  rtl::TInstalledCopy<TProgramState> program;
  std::string CacheDir;
  TCountingRandom Random;
  rtl::TInstallScope<rtl::IRandomSource> useRandom{Random};
};

// The running thread sleeps while idle and takes queued work and finished downloads
// as they come.
TEST_F(WebCache, TheRunningThreadTakesWorkAsItIsQueued) {
  Server.On("/a.htm", Reply(200, "<p>a</p>\r\n"));
  Server.On("/b.htm", Reply(200, "<p>b</p>\r\n"));
  TCacheWebUrlThread cache(CacheDir, "");
  cache.Start();
  // The second page is queued only after the first is complete, so the thread has to notice work
  // that arrives later.
  for (const char* path : {"/a.htm", "/b.htm"}) {
    const std::string url = Server.Url(path);
    cache.QueueUrl(url);
    ASSERT_TRUE(Services.RunUntil([&] {
      const auto e = Entry(cache.Entries(), url);
      return e && e->State > 0;
    })) << path;
  }
  // Terminate has to come first, as WaitFor waits for the thread to end.
  cache.Terminate();
  cache.WaitFor();
}

TEST_F(WebCache, APageIsStoredWithItsPartsAndServedOffline) {
  // The page holds one case of each kind: a script with a query, a style sheet that names a
  // picture of its own, a link to follow, a missing picture, and addresses that are not web
  // addresses.
  Server.On("/d/index.aspx",
            Reply(200,
                  "<script>document.domain = \"a.com\";</script>\r\n"
                  "<script src=\"x.js?v=3\"></script><link href=\"../s/site.css\">\r\n"
                  "<img src=\"/img/p.gif\"><a href=\"other.aspx\">next</a>\r\n"
                  "<img src=\"missing.gif\"><img src=file:///etc/hosts>"
                  "<iframe src=\"javascript:void(0)\"></iframe>\r\n"
                  "if (!checkClient()) go();\r\n"));
  Server.On("/d/x.js", Reply(200, "var a = 1;\r\n"));
  Server.On("/s/site.css", Reply(200, "body { background: url(bg.png) }\r\n"));
  Server.On("/s/bg.png", Reply(200, "PNG"));
  Server.On("/img/p.gif", Reply(200, "GIF89a"));
  const std::string page = Server.Url("/d/index.aspx?id=5");
  const std::string host = "127.0.0.1:" + std::to_string(Server.Port());

  // Installed in the shared state, because CachedPageUrl and CacheProgressText look for the cache
  // there.
  WebCacheState().Thread = std::make_unique<TCacheWebUrlThread>(CacheDir, "pic.mivo.example");
  TCacheWebUrlThread& cache = *WebCacheState().Thread;
  UserSettings().SavedAccount.UserID = 7;
  UserSettings().SavedAccount.AllowCode = 1;
  // Online: queued for the account that may cache, nothing served yet.
  EXPECT_EQ(CachedPageUrl(page, false), "");
  EXPECT_EQ(CachedPageUrl("mivo://x", false), "");
  EXPECT_EQ(cache.TotalCount, 0);

  // Fetched and stored, its links not yet resolved: not served.
  while (cache.State != 2) cache.Step();
  ASSERT_TRUE(Services.RunUntil([&] { return cache.State != 2; }));
  // This one step stores the finished download. The page now has an entry, but with state 0 it is
  // withheld even offline.
  cache.Step();
  ASSERT_TRUE(Entry(cache.Entries(), page));
  EXPECT_EQ(Entry(cache.Entries(), page)->State, 0);
  EXPECT_EQ(CachedPageUrl(page, true), "");

  Settle(cache);
  const auto entries = cache.Entries();
  const std::optional<TCacheEntry> stored = Entry(entries, page);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->State, 1);
  EXPECT_EQ(stored->CompletionDay, static_cast<int32_t>(rtl::Now()));
  for (const char* part : {"/d/x.js", "/s/site.css", "/s/bg.png", "/img/p.gif"}) {
    ASSERT_TRUE(Entry(entries, Server.Url(part))) << part;
    EXPECT_EQ(Entry(entries, Server.Url(part))->State, 1) << part;
  }
  EXPECT_FALSE(Entry(entries, Server.Url("/d/other.aspx"))) << "followed links are pages of their own";
  // The five are the page, the script, the style sheet, the picture and bg.png, which is named
  // only inside the style sheet.
  EXPECT_EQ(entries.size(), 5u);
  EXPECT_EQ(CacheProgressText(), rtl::Gbk("(离线进度 5/5)"));

  const std::string folderUrl = WebCacheFolderUrl(CacheDir);
  const std::string text = Read(CacheDir + stored->Name);
  // The script line that sets the domain is commented out in the stored copy.
  EXPECT_NE(text.find("//document.domain"), std::string::npos);
  EXPECT_NE(text.find("<script src=\"" + folderUrl + Entry(entries, Server.Url("/d/x.js"))->Name + "\">"),
            std::string::npos);
  EXPECT_NE(text.find("<link href=\"" + folderUrl + Entry(entries, Server.Url("/s/site.css"))->Name + "\">"),
            std::string::npos);
  EXPECT_NE(text.find("<img src=\"" + folderUrl + Entry(entries, Server.Url("/img/p.gif"))->Name + "\">"),
            std::string::npos);
  // Addresses without a local copy are made absolute, since a relative one would be resolved
  // against the cache folder.
  EXPECT_NE(text.find("<a href=\"http://" + host + "/d/other.aspx\">"), std::string::npos);
  EXPECT_NE(text.find("<img src=\"http://" + host + "/d/missing.gif\">"), std::string::npos);
  // The client check is replaced by a message and a condition that holds, so go() still runs after
  // the message.
  EXPECT_NE(text.find(rtl::Gbk("alert('当前为脱机模式，无法进入教室或观看录像。'); if(1==1) go();")),
            std::string::npos);
  EXPECT_NE(Read(CacheDir + Entry(entries, Server.Url("/s/site.css"))->Name)
                .find("url(" + folderUrl + Entry(entries, Server.Url("/s/bg.png"))->Name + ")"),
            std::string::npos);

  // A failed part lands in the fail list and does not hold the page back.
  const auto fails = cache.FailList();
  // The first two lines are a heading, the second of them the folder's address; failed addresses
  // come after them.
  ASSERT_GE(fails.size(), 2u);
  EXPECT_EQ(fails[1], folderUrl);
  EXPECT_NE(std::find(fails.begin(), fails.end(), "http://" + host + "/d/missing.gif"), fails.end());
  rtl::TStringList written;
  ASSERT_TRUE(written.LoadFromFile(CacheDir + "FailList.txt"));
  EXPECT_EQ(written.Lines(), fails);

  // The index: five lines per entry.
  rtl::TStringList index;
  ASSERT_TRUE(index.LoadFromFile(CacheDir + "CacheList.ini"));
  // Five entries of key, extension, name, state and completion day make 25 lines.
  ASSERT_EQ(index.Count(), 25);
  EXPECT_EQ(index[0], stored->Key);
  EXPECT_EQ(index[1], ".html");
  EXPECT_EQ(index[2], stored->Name);
  EXPECT_EQ(index[3], "1");
  EXPECT_EQ(index[4], std::to_string(stored->CompletionDay));
  EXPECT_FALSE(rtl::FileExists(CacheDir + "CacheList.bak"));
  EXPECT_FALSE(rtl::FileExists(CacheDir + "CacheList.tmp"));

  // Offline the copy is served; a new run reads the index back.
  EXPECT_EQ(CachedPageUrl(page, true), folderUrl + stored->Name);
  EXPECT_EQ(CachedPagePath(page, true), CacheDir + stored->Name);
  EXPECT_EQ(CachedPageUrl(Server.Url("/d/other.aspx"), true), "");
  // The constructor alone reads the index: nothing is queued or stepped before the lookup.
  TCacheWebUrlThread again(CacheDir, "pic.mivo.example");
  EXPECT_EQ(again.ServedName(page), stored->Name);
  EXPECT_EQ(again.TotalCount, 5);
}

TEST_F(WebCache, StoredPagesReachNoFileOutsideTheCacheFolder) {
  Server.On("/p.html", Reply(200,
                             "<img src=file:///etc/hosts><script>x='FILE:///home/u/.ssh/id_rsa'</script>\r\n"
                             "<iframe src=\"file:///etc/passwd\"></iframe><a href='file://host/share'>s</a>\r\n"
                             "<p>profile:/ stays</p>\r\n"));
  TCacheWebUrlThread cache(CacheDir, "");
  cache.QueueUrl(Server.Url("/p.html"));
  Settle(cache);
  const std::optional<TCacheEntry> stored = Entry(cache.Entries(), Server.Url("/p.html"));
  ASSERT_TRUE(stored);
  const std::string text = Read(CacheDir + stored->Name);
  // The only "file:/" left must be the one inside "profile:/", which starts 3 characters into that
  // word. The search finds the first match and the paragraph comes last on the page, so an earlier
  // leftover would give a smaller position.
  EXPECT_EQ(rtl::LowerCase(text).find("file:/"), rtl::LowerCase(text).find("profile:/") + 3) << text;

  // An index naming files elsewhere serves none of them.
  rtl::TStringList index{"evil.com/a", ".html", "../../../etc/passwd", "1", "0",
                         "evil.com/b", ".html", "s_/../../x",          "1", "0",
                         WebCacheUrlKey(Server.Url("/ok")), ".html", "s_ok.html", "1", "0"};
  // The first name climbs out with "../" and the second starts with "s_" but contains slashes. The
  // third is a plain name and is served from the index, although the test never writes that file.
  ASSERT_TRUE(index.SaveToFile(CacheDir + "CacheList.ini"));
  WebCacheState().Thread = std::make_unique<TCacheWebUrlThread>(CacheDir, "");
  EXPECT_EQ(CachedPagePath("http://evil.com/a", true), "");
  EXPECT_EQ(CachedPageUrl("http://evil.com/b", true), "");
  EXPECT_EQ(CachedPagePath(Server.Url("/ok"), true), CacheDir + "s_ok.html");
}

TEST_F(WebCache, APageMetAgainIsCountedThreeTimesThenFetchedUnderItsOwnName) {
  // A key over 100 characters: its name holds a random number.
  const std::string path = "/" + std::string(120, 'q') + ".html";
  // The two replies are given in turn, so the stored text tells which fetch it came from.
  Server.On(path, std::vector<standin::TReply>{Reply(200, "first\r\n"), Reply(200, "second\r\n")});
  const std::string url = Server.Url(path);
  TCacheWebUrlThread cache(CacheDir, "");
  cache.QueueUrl(url);
  Settle(cache);
  const std::string name = cache.Entries().at(0).Name;
  ASSERT_GT(name.size(), 102u);

  // Met from other pages while fresh: 5, 9, 13, and then fetched again.
  for (int expected : {5, 9, 13, 1}) {
    cache.QueueUrl(url, "127.0.0.1/other/");
    Settle(cache);
    const auto entries = cache.Entries();
    ASSERT_EQ(entries.size(), 1u) << "one entry per key";
    EXPECT_EQ(entries[0].State, expected);
    // A newly made name would get another random number, so an equal name shows that the old one
    // was reused and its file overwritten.
    EXPECT_EQ(entries[0].Name, name);
  }
  EXPECT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Read(CacheDir + name), "second\r\n");
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{name}) << "no orphan copies or temporary files";
}

TEST_F(WebCache, TheIndexIsReadFromTheBackupOfAnInterruptedSave) {
  // The index files are written before a cache exists, so the folder has to be made here.
  rtl::ForceDirectories(CacheDir);
  const rtl::TStringList bak{"a.com/b", ".html", "s_a.com_fb.html", "1", "0"};
  const rtl::TStringList ini{"a.com/i", ".html", "s_a.com_fi.html", "1", "0"};
  const rtl::TStringList tmp{"a.com/t", ".html", "s_a.com_ft.html", "1", "0"};
  struct {
    std::vector<std::pair<const rtl::TStringList*, const char*>> files;
    std::string served;
  } cases[] = {
      {{{&bak, ".bak"}, {&ini, ".ini"}, {&tmp, ".tmp"}}, "http://a.com/b"},
      {{{&ini, ".ini"}, {&tmp, ".tmp"}}, "http://a.com/i"},
      {{{&tmp, ".tmp"}}, "http://a.com/t"},
  };
  // The backup wins over the index, and the index over the temporary file. Just one of them is
  // read, so there is one entry even when all three exist.
  for (const auto& c : cases) {
    // Removes what the previous case left, or its backup would win again.
    for (const char* ext : {".bak", ".ini", ".tmp"}) rtl::DeleteFile(CacheDir + "CacheList" + ext);
    for (const auto& [lines, ext] : c.files) ASSERT_TRUE(lines->SaveToFile(CacheDir + "CacheList" + ext));
    TCacheWebUrlThread cache(CacheDir, "");
    const auto entries = cache.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Key, WebCacheUrlKey(c.served));
  }
}

TEST_F(WebCache, OnlyTheAccountThatMayCacheQueuesAndSeesProgress) {
  WebCacheState().Thread = std::make_unique<TCacheWebUrlThread>(CacheDir, "");
  TCacheWebUrlThread& cache = *WebCacheState().Thread;
  // Both a user number and the permission are needed. Counts are compared with the value before
  // the call because the cache is shared by all cases.
  struct {
    int32_t user, allow;
    bool queues;
  } cases[] = {{0, 1, false}, {7, 0, false}, {7, 1, true}};
  for (const auto& c : cases) {
    UserSettings().SavedAccount.UserID = c.user;
    UserSettings().SavedAccount.AllowCode = c.allow;
    const int32_t before = cache.TotalCount;
    EXPECT_EQ(CachedPageUrl(Server.Url("/"), false), "");
    cache.ServedName(Server.Url("/"));  // a lookup counts the queue
    EXPECT_EQ(cache.TotalCount - before, c.queues ? 1 : 0);
    EXPECT_EQ(CacheProgressText().empty(), !c.queues);
  }
  // This destroys the cache, so the reference above must not be used any more. Without a cache the
  // functions return empty texts.
  WebCacheState().Thread = nullptr;
  EXPECT_EQ(CacheProgressText(), "");
  EXPECT_EQ(CachedPagePath(Server.Url("/"), true), "");
}

// Only the product's pages and parts are fetched and served: another site's script
// in a product page is left out (the page still completes), another site's page is
// not queued, and an old index's copy of one is not served.
TEST_F(WebCache, OnlyTheProductsSitesAreKept) {
  // A second server on another port plays the foreign site.
  standin::TStandInServer foreign;
  foreign.On("/t.js", Reply(200, "var t = 1;\r\n"));
  Server.On("/p.html", Reply(200, "<script src=\"" + foreign.Url("/t.js") + "\"></script><img src=\"/i.gif\">\r\n"));
  Server.On("/i.gif", Reply(200, "GIF89a"));
  TCacheWebUrlThread cache(CacheDir, "");
  cache.QueueUrl(foreign.Url("/page.html"));
  EXPECT_EQ(cache.QueuedCount(), 0u);
  cache.QueueUrl(Server.Url("/p.html"));
  Settle(cache);
  EXPECT_TRUE(foreign.Requests().empty());
  ASSERT_TRUE(Entry(cache.Entries(), Server.Url("/p.html")));
  EXPECT_EQ(Entry(cache.Entries(), Server.Url("/p.html"))->State, 1);
  EXPECT_FALSE(Entry(cache.Entries(), foreign.Url("/t.js")));

  // An index from before, with a copy of another site's page.
  rtl::WriteFileBytes(CacheDir + "s_old.html", "<title>old</title>");
  rtl::WriteFileBytes(CacheDir + "CacheList.ini",
                      WebCacheUrlKey(foreign.Url("/page.html")) + "\r\n.html\r\ns_old.html\r\n1\r\n46000\r\n");
  TCacheWebUrlThread old(CacheDir, "");
  // The foreign entry is still loaded from the index; it is the lookup that refuses it.
  ASSERT_EQ(old.Entries().size(), 1u);
  EXPECT_EQ(old.ServedName(foreign.Url("/page.html")), "");
}

// A page that names more parts than the queue holds fills it to its bound and no
// further; the parts turned away are asked for again when the page is resolved.
TEST_F(WebCache, TheQueueIsBounded) {
  const size_t parts = TCacheWebUrlThread::kMaxQueued * 3;
  std::string page;
  for (size_t k = 0; k < parts; ++k) page += "<img src=\"/i" + std::to_string(k) + ".gif\">\r\n";
  Server.On("/big.html", Reply(200, page));
  TCacheWebUrlThread cache(CacheDir, "");
  // Only the page itself is downloaded here. The test stops stepping once the parts are queued, so
  // none of the pictures is requested.
  cache.QueueUrl(Server.Url("/big.html"));
  while (cache.State != 2) cache.Step();
  ASSERT_TRUE(Services.RunUntil([&] { return cache.State != 2; }));
  cache.Step();  // stored: its parts are queued
  ASSERT_TRUE(Entry(cache.Entries(), Server.Url("/big.html")));
  EXPECT_EQ(cache.QueuedCount(), TCacheWebUrlThread::kMaxQueued);
  // Called only to bring TotalCount up to date: one stored page plus the full queue.
  cache.ServedName(Server.Url("/big.html"));
  EXPECT_EQ(cache.TotalCount, static_cast<int32_t>(1 + TCacheWebUrlThread::kMaxQueued));
}

}  // namespace
