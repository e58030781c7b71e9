// The offline learner's road: what can be studied with no service answering.
#include "mainwindow/LocalBooks.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include "book/BookFile.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr const char* kBooksMarker = "<!--books-->";

// The lessons of a book file; 0 when the file is no book (a list, a package, gone).
int32_t LessonCount(const std::string& path) {
  // The existence test comes first, so an empty or stale path is dropped without opening a reader.
  if (path.empty() || !rtl::FileExists(path)) return 0;
  TBookFileReader reader;
  if (!reader.Open(path)) return 0;
  return static_cast<int32_t>(reader.Entries.size());
}

}  // namespace

std::string LessonCountText(int32_t lessons) { return "共 " + std::to_string(lessons) + " 课"; }

// Collects the supplied book, the one passed in, the last opened and then the favourites. The
// order matters to callers, which use a book's position as its number.
std::vector<TLocalBook> BooksOnThisMachine(const std::string& added) {
  std::vector<TLocalBook> books;
  auto add = [&books](const std::string& name, const std::string& path) {
    // The first entry for a path wins, so a book that is both recent and a favourite appears once,
    // under its earlier name.
    for (const TLocalBook& b : books)
      if (b.Path == path) return;
    if (const int32_t lessons = LessonCount(path); lessons > 0) books.push_back({name, path, lessons});
  };
  add(rtl::Gbk("米沃自带图书"), ProgramState().AppRootPath + "lib/Default.mivo");
  // With no added book the path is empty, LessonCount gives 0 and nothing is listed.
  add(rtl::ExtractFileName(added), added);
  for (const TBookListClass* list : {&BookListState().LastOpenedBooks, &BookListState().FavouriteBooks})
    for (int32_t k = 0; k < list->Count && k < list->Paths.Count(); ++k) {
      const std::string& path = list->Paths[k];
      const std::string name = k < list->Names.Count() && !list->Names[k].empty() ? list->Names[k]
                                                                                   : rtl::ExtractFileName(path);
      add(name, path);
    }
  return books;
}

// Each link carries only the book's position, so the caller must keep the same list for as long as
// the page can be clicked.
std::string OfflinePageHtml(const std::string& pageTemplate, const std::vector<TLocalBook>& books) {
  QString rows;
  for (size_t k = 0; k < books.size(); ++k)
    rows += QStringLiteral("<li><a href=\"?LocalBook=%1\">%2<span>%3</span></a></li>\n")
                .arg(k)
                .arg(QString::fromStdString(rtl::GbkToUtf8(books[k].Name)).toHtmlEscaped())
                .arg(QString::fromStdString(LessonCountText(books[k].Lessons)));
  if (books.empty()) rows = QStringLiteral("<li><a>本机上还没有图书。</a></li>\n");
  std::string page = pageTemplate;
  const size_t at = page.find(kBooksMarker);
  // A template without the marker comes back unchanged, with no books in it.
  if (at != std::string::npos) page.replace(at, std::string_view(kBooksMarker).size(), rows.toStdString());
  return page;
}

// Gives the book number in a link from the offline page, or -1 for any other address. The file
// paths are compared without their queries: offline.html?LocalBook=2 gives 2, while LocalBook=x,
// LocalBook=-1 and the bare page give -1, so the page itself can still load. The upper bound is
// left to OpenBookOnThisMachine.
int LocalBookLink(const std::string& url, const std::string& pageUrl) {
  const QUrl link(QString::fromStdString(url)), page(QString::fromStdString(pageUrl));
  if (!link.isLocalFile() || !page.isLocalFile() || link.toLocalFile() != page.toLocalFile()) return -1;
  const QUrlQuery query(link);
  if (!query.hasQueryItem(QStringLiteral("LocalBook"))) return -1;
  bool ok = false;
  const int k = query.queryItemValue(QStringLiteral("LocalBook")).toInt(&ok);
  return ok && k >= 0 ? k : -1;
}

}  // namespace vizu
