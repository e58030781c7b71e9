#pragma once
// The one application object of the book's widget tests, made on first use: every
// test file of the program asks for the same one.
#include <QApplication>

namespace vizu::uitest {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "book_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace vizu::uitest
