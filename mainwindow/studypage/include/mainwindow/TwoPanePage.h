#pragma once
#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "foundation/UiMap.h"
#include "vcl/Controls.h"

namespace vizu {

// The white page a text mode shows its two panes on (continuous play, role play):
// page <- inner panel (what the layout centres or moves sideways) <- the grey line
// between the panes. Names are <stem>_, <stem>__ and ImgScbSep_<n>.
struct TTwoPanePage {
  QWidget* Page = nullptr;
  QWidget* Inner = nullptr;
  vcl::TImage* Separator = nullptr;
};
inline TTwoPanePage MakeTwoPanePage(QWidget* panel, const QString& stem, const QString& separatorName) {
  TTwoPanePage made;
  made.Page = new QWidget(panel);
  made.Page->setObjectName(stem + QStringLiteral("_"));
  made.Page->setAutoFillBackground(true);
  QPalette page = made.Page->palette();
  page.setColor(QPalette::Window, Qt::white);
  made.Page->setPalette(page);
  // Text wider than the page scrolls sideways in it: what lies past its edges is
  // scrolled out of sight, not cut off.
  made.Page->setProperty(kMapViewportProperty, true);
  made.Inner = new QWidget(made.Page);
  made.Inner->setObjectName(stem + QStringLiteral("__"));
  made.Separator = new vcl::TImage(made.Inner);
  made.Separator->setObjectName(separatorName);
  made.Separator->setAutoFillBackground(true);
  QPalette line = made.Separator->palette();
  line.setColor(QPalette::Window, QColor(0xE4, 0xE7, 0xEB));
  made.Separator->setPalette(line);
  return made;
}

}  // namespace vizu
