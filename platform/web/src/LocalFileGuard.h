#pragma once
// A page read from disk (the offline cache's copies, a course's saved pages) reaches
// files only in its own folder and below: its scripts cannot read the learner's other
// files. Pages from the web reach no files at all. The program's own navigations to a
// file are not requests of a page and pass.
#include <QWebEngineUrlRequestInterceptor>

namespace web {

class TLocalFileGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace web
