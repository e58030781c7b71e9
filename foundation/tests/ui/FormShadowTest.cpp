/*
 * Checks that the shadow window keeps a 6 pixel margin around its form as the form moves, resizes,
 * hides and shows again. The shadow appears only when it has been asked for and the form is
 * visible. Events are processed after a change to the form so that the shadow can react before its
 * geometry is compared.
 */
#include "foundation/FormShadow.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "vcl/Forms.h"

namespace {

using vizu::TFormShadow;

class FormShadowTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }
};

QRect Around(const QWidget& form) { return form.geometry().adjusted(-6, -6, 6, 6); }

TEST_F(FormShadowTest, ShadowFollowsItsFormAndLetsItGoForAnother) {
  // Frameless windows have no title bar or border, so geometry() is the whole outline the shadow
  // has to surround.
  QWidget form(nullptr, Qt::FramelessWindowHint), other(nullptr, Qt::FramelessWindowHint);
  form.setGeometry(100, 100, 200, 80);
  other.setGeometry(400, 300, 120, 60);
  TFormShadow shadow;
  shadow.SetForm(&form);
  shadow.SetColor(8421504);
  shadow.SetRoundSize(6);
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(shadow.isVisible());  // not wanted yet
  shadow.SetShadowVisible(true);
  EXPECT_TRUE(shadow.isVisible());
  EXPECT_EQ(shadow.geometry(), Around(form));
  // The shadow is grey, strongest next to the form and fading out to the layer's edge.
  const QImage& layer = shadow.Layer();
  int mid = layer.height() / 2;
  EXPECT_EQ(qAlpha(layer.pixel(layer.width() / 2, mid)), 255);
  EXPECT_GT(qAlpha(layer.pixel(5, mid)), qAlpha(layer.pixel(1, mid)));
  EXPECT_GT(qAlpha(layer.pixel(1, mid)), 0);
  EXPECT_EQ(qRed(layer.pixel(3, mid)), qBlue(layer.pixel(3, mid)));

  form.move(150, 120);
  QApplication::processEvents();
  EXPECT_EQ(shadow.geometry(), Around(form));
  form.resize(260, 90);
  QApplication::processEvents();
  EXPECT_EQ(shadow.geometry(), Around(form));
  // The layer is drawn again at the new size: 260 + 12 by 90 + 12.
  EXPECT_EQ(shadow.Layer().size(), QSize(272, 102));

  form.hide();
  EXPECT_FALSE(shadow.isVisible());
  // The request made by SetShadowVisible outlasts hiding the form, so showing the form is enough
  // to bring the shadow back.
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(shadow.isVisible());

  // Following another form: the first one moves on its own.
  other.show();
  shadow.SetForm(&other);
  QApplication::processEvents();
  EXPECT_EQ(shadow.geometry(), Around(other));
  // The old form must no longer pull the shadow along once another form has been set.
  form.move(10, 10);
  QApplication::processEvents();
  EXPECT_EQ(shadow.geometry(), Around(other));
}

}  // namespace
