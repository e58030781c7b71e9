/*
 * Turns a QTableWidget into a grid whose cells a callback paints and whose mouse and wheel input
 * goes to other callbacks. PrepareOwnerDrawnTable strips the table of headers, scroll bars,
 * editing, selection and focus, then attaches a delegate for painting and an event filter for
 * input. Both are made as children of the table, so they are deleted with it.
 */
#include "mainwindow/OwnerDrawnTable.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace vizu {

namespace {

class TFormCells : public QStyledItemDelegate {
 public:
  TFormCells(QObject* parent, TDrawCellEvent draw) : QStyledItemDelegate(parent), draw_(std::move(draw)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setClipRect(option.rect);
    {
      // The inner block ends the canvas's life before restore() puts the painter's state back.
      vcl::TCanvas canvas(painter);
      draw_(index.column(), index.row(), option.rect, canvas);
    }
    painter->restore();
  }

 private:
  TDrawCellEvent draw_;
};

class TCellMouse : public QObject {
 public:
  TCellMouse(QTableWidget* table, TCellMouseEvents events) : QObject(table), table_(table), events_(std::move(events)) {
    // A table's mouse and wheel events arrive at its viewport, so the filter sits there and not on
    // the table.
    table->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        if (!events_.OnPress) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QModelIndex at = table_->indexAt(m->position().toPoint());
        // The current cell moves before OnPress runs, so the handler already sees it. Row 0 never
        // becomes current here, yet its presses are still reported; a press outside the cells
        // reports -1, -1.
        if (at.isValid() && at.row() > 0) table_->setCurrentCell(at.row(), at.column());
        events_.OnPress(m->button(), at.isValid() ? at.column() : -1, at.isValid() ? at.row() : -1);
        return true;
      }
      case QEvent::MouseButtonDblClick:
        if (!events_.OnDoubleClick) return false;
        events_.OnDoubleClick();
        return true;
      case QEvent::Wheel:
        if (!events_.OnWheel) return false;
        // A positive delta gives -1 and a negative one 1: +120 becomes -1, -120 becomes 1.
        events_.OnWheel(static_cast<QWheelEvent*>(e)->angleDelta().y() > 0 ? -1 : 1);
        return true;
      default:
        return false;
    }
  }

 private:
  QTableWidget* table_;
  TCellMouseEvents events_;
};

}  // namespace

void PrepareOwnerDrawnTable(QTableWidget* table, TDrawCellEvent draw, TCellMouseEvents mouse) {
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setItemDelegate(new TFormCells(table, std::move(draw)));
  new TCellMouse(table, std::move(mouse));
}

}  // namespace vizu
