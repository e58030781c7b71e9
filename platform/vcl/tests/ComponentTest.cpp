// A component's copy of the application object meets the host's Qt application:
// it takes that one instead of making a second, and leaves it to the host when it
// goes.
#include <QApplication>
#include <gtest/gtest.h>

#include "rtl/Services.h"
#include "vcl/Forms.h"
#include "vcl/QtServices.h"

namespace {

TEST(ComponentApplicationTest, ACopyAdoptsTheHostsQtApplicationAndLeavesIt) {
  vcl::TApplication& host = vcl::Application();
  host.Initialize();
  QCoreApplication* hostApp = QCoreApplication::instance();
  ASSERT_NE(hostApp, nullptr);
  {
    vcl::TApplication component;  // what a component library's copy of this layer holds
    component.Initialize();
    EXPECT_EQ(QCoreApplication::instance(), hostApp) << "the copy made an application of its own";
    component.Finalize();
  }
  EXPECT_EQ(QCoreApplication::instance(), hostApp) << "the copy took the host's application down";
  host.Initialize();  // the host's services again
}

}  // namespace
