#pragma once
// What the pane's picture tools share: the pane in a host window of its own, working in
// a throw-away host folder with the pictures of the program folder that holds the book
// file's folder. The page's first command runs Open (in the pane's state); when Open
// answers true the host window is saved as a PNG. Close runs before the pane goes.
#include <QApplication>
#include <QWidget>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Book.h"
#include "PaneLogin.h"
#include "vcl/Forms.h"

namespace bookpane_tools {

inline int ShootPane(int argc, char** argv, const char* tool,
                     const std::function<bool(bookpane::TBook& book, const std::string& bookFile)>& Open,
                     const std::function<void(bookpane::TBook& book)>& Close) {
  namespace fs = std::filesystem;
  const fs::path bookFile = fs::absolute(argv[1]);
  const std::string output = argv[2];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vcl::Application().Initialize();

  std::error_code ec;
  const fs::path root = fs::temp_directory_path() / (std::string("vizu-") + tool + "-" + std::to_string(::getpid()));
  fs::create_directories(root / "LIB", ec);
  fs::create_directories(root / "User", ec);
  std::ofstream(root / "LIB" / "DefaultTitle.mivo") << "t";
  int result = 1;
  {
    QWidget host;
    host.resize(1000, 640);
    bookpane::TBook book(root.string() + "/", bookFile.parent_path().parent_path().string() + "/");
    book.SetParent(&host);
    book.SetBounds(0, 0, 1000, 640);
    book.Create();
    book.FormCreate();
    bool shown = false;
    // The first command takes the pane's cover away.
    book.OnDispatchLink = [&](const std::string&) { shown = Open(book, bookFile.string()); };
    book.SetPendingCommand("kmb://shot");
    book.Enter([&] { book.Timer11Timer(); });
    if (!shown) {
      std::fprintf(stderr, "%s: nothing to show from %s\n", tool, bookFile.c_str());
    } else {
      host.show();
      QApplication::processEvents();
      if (host.grab().save(QString::fromStdString(output), "PNG")) {
        result = 0;
      } else {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, output.c_str());
      }
    }
    book.Enter([&] { Close(book); });
  }
  fs::remove_all(root, ec);
  return result;
}

}  // namespace bookpane_tools
