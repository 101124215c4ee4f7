/*
 * Builds the application frame: a window holding one sub-window per connection document, with
 * File, Sql, Window and Help menus wired to the active document. Every Sql command goes through
 * activeDocument(), so it acts on the focused document or, when none is focused, the most recent
 * one. updateCommands() is the single place that shows or hides menus, enables actions and sets
 * the frame title. It runs on activation changes, on each document's stateChanged, after a
 * document is destroyed, and at the end of the constructor and newDocument().
 */
#include "sqltool/app/main_window.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>

#include "sqltool/app/connection_window.h"
#include "version.h"

namespace kestrel {

WagtailMainWindow::WagtailMainWindow(Profile& profile, QWidget* parent)
    : QMainWindow(parent), profile_(profile) {
  setObjectName("mainWindow");
  setWindowTitle("WAGTAIL (16 bit)");
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiArea");
  setCentralWidget(mdi_);

  QMenu* file = menuBar()->addMenu("&File");
  // Each command() call gives an application-wide shortcut, so F3 to F6 also work while the
  // Execute SQL dialog has focus.
  QAction* create = command(file, "&New", "newAction", QKeySequence(Qt::CTRL | Qt::Key_N));
  close_ = command(file, "&Close", "closeAction", QKeySequence(Qt::CTRL | Qt::Key_C));
  file->addSeparator();
  QAction* exit = command(file, "E&xit", "exitAction", QKeySequence(Qt::Key_Escape));
  connect(create, &QAction::triggered, this, [this] { newDocument(); });
  connect(close_, &QAction::triggered, this, [this] {
    if (QMdiSubWindow* sub = mdi_->activeSubWindow()) sub->close();
  });
  connect(exit, &QAction::triggered, this, &QWidget::close);
  // Esc and Ctrl+C act only in the frame itself: in the Execute SQL dialog
  // Esc closes the dialog and Ctrl+C copies text, as everywhere else.
  close_->setShortcutContext(Qt::WindowShortcut);
  exit->setShortcutContext(Qt::WindowShortcut);

  sqlMenu_ = menuBar()->addMenu("&Sql");
  open_ = command(sqlMenu_, "&Open ODBC connection...", "openConnectionAction", Qt::Key_F4);
  disconnect_ = command(sqlMenu_, "&Close ODBC connection", "closeConnectionAction", Qt::Key_F3);
  execute_ = command(sqlMenu_, "&Execute SQL commands...", "executeSqlAction", Qt::Key_F5);
  showResult_ = command(sqlMenu_, "&Show last SELECT result...", "showResultAction", Qt::Key_F6);
  connect(open_, &QAction::triggered, this, [this] {
    if (ConnectionWindow* d = activeDocument()) d->openConnection();
  });
  connect(disconnect_, &QAction::triggered, this, [this] {
    if (ConnectionWindow* d = activeDocument()) d->closeConnection();
  });
  connect(execute_, &QAction::triggered, this, [this] {
    if (ConnectionWindow* d = activeDocument()) d->executeSqlCommands();
  });
  connect(showResult_, &QAction::triggered, this, [this] {
    // The document is passed as the argument as well as being the object called.
    if (ConnectionWindow* d = activeDocument()) d->showResult(d);
  });

  windowMenu_ = menuBar()->addMenu("&Window");
  QAction* cascade = command(windowMenu_, "&Cascade", "cascadeAction", {});
  QAction* tile = command(windowMenu_, "&Tile", "tileAction", {});
  QAction* arrange = command(windowMenu_, "&Arrange Icons", "arrangeIconsAction", {});
  connect(cascade, &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
  connect(tile, &QAction::triggered, mdi_, &QMdiArea::tileSubWindows);
  connect(arrange, &QAction::triggered, this, &WagtailMainWindow::arrangeIcons);

  QMenu* help = menuBar()->addMenu("&Help");
  QAction* about = command(help, "&About WAGTAIL...", "aboutAction", {});
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox box(QMessageBox::Information, "About WAGTAIL",
                    QString("WAGTAIL, the ODBC SQL test tool\n\nWagtail Version 1.0 (16 bit)\n"
                            "Build %1")
                        .arg(KESTREL_VERSION),
                    QMessageBox::Ok, this);
    box.setObjectName("aboutBox");
    box.exec();
  });

  // The signal's sub-window argument is ignored; updateCommands() asks the area again itself.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { updateCommands(); });
  resize(900, 600);
  // Runs before any document exists, so the Sql and Window menus start hidden and Close starts
  // disabled.
  updateCommands();
}

QAction* WagtailMainWindow::command(QMenu* menu, const char* text, const char* name,
                                    const QKeySequence& key) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  if (!key.isEmpty()) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::ApplicationShortcut);
  }
  return action;
}

ConnectionWindow* WagtailMainWindow::newDocument() {
  auto* document = new ConnectionWindow(profile_);
  QMdiSubWindow* sub = mdi_->addSubWindow(document);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // The counter only grows, so titles are never reused after a close: WAGTAIL1, WAGTAIL2, and so
  // on.
  document->setWindowTitle(QString("WAGTAIL%1").arg(++documentCount_));
  connect(document, &ConnectionWindow::stateChanged, this, &WagtailMainWindow::updateCommands);
  connect(document, &QObject::destroyed, this, [this] {
    // Queued rather than called directly, so the update runs from the event loop after the
    // destruction has finished, not while the closing sub-window may still be listed.
    QMetaObject::invokeMethod(this, &WagtailMainWindow::updateCommands, Qt::QueuedConnection);
  });
  // A new document takes most of the area, so its log and its SQL are readable
  // without resizing; the first one is made before the window has its final size.
  QSize area = mdi_->viewport()->size();
  // Example: a 1000x600 viewport gives a 800x480 sub-window, while a 300x200 viewport falls back
  // to 880x500 and gives 704x400.
  if (area.width() < 400 || area.height() < 300) area = QSize(880, 500);
  sub->resize(area.width() * 4 / 5, area.height() * 4 / 5);
  sub->show();
  mdi_->setActiveSubWindow(sub);
  document->setFocus();
  updateCommands();
  return document;
}

void WagtailMainWindow::arrangeIcons() {
  // Minimised sub-windows in a row along the bottom of the area, left to
  // right, as many as fit in a row before the next row above.
  int x = 0;
  // y starts at the bottom edge, so the first icon is raised by its own height. With a 400-wide
  // area and 160x30 icons, the first two go to x 0 and 160 at height-30, and the third wraps to x
  // 0 at height-60.
  int y = mdi_->viewport()->height();
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    // x > 0 keeps an icon wider than the area on a row of its own instead of wrapping forever.
    if (x > 0 && x + size.width() > mdi_->viewport()->width()) {
      x = 0;
      y -= size.height();
    }
    if (x == 0 && y == mdi_->viewport()->height()) y -= size.height();
    sub->move(x, y);
    x += size.width();
  }
}

ConnectionWindow* WagtailMainWindow::activeDocument() const {
  QMdiSubWindow* sub = mdi_->activeSubWindow();
  // When no sub-window is active, the last one in the area's list stands in, so commands still
  // reach a document.
  if (!sub && !mdi_->subWindowList().isEmpty()) sub = mdi_->subWindowList().last();
  return sub ? qobject_cast<ConnectionWindow*>(sub->widget()) : nullptr;
}

QList<ConnectionWindow*> WagtailMainWindow::documents() const {
  QList<ConnectionWindow*> list;
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* d = qobject_cast<ConnectionWindow*>(sub->widget())) list.push_back(d);
  return list;
}

void WagtailMainWindow::updateCommands() {
  ConnectionWindow* document = activeDocument();
  const bool any = document != nullptr;
  sqlMenu_->menuAction()->setVisible(any);
  windowMenu_->menuAction()->setVisible(any);
  close_->setEnabled(any);
  // The && short-circuits, so a document's can… methods are called only when a document exists.
  open_->setEnabled(any && document->canOpen());
  disconnect_->setEnabled(any && document->canClose());
  execute_->setEnabled(any && document->canExecute());
  showResult_->setEnabled(any && document->canShowResult());
  QString title = "WAGTAIL (16 bit)";
  // Example: "WAGTAIL (16 bit) - WAGTAIL3" while the third document is active.
  if (any) title += " - " + document->windowTitle();
  setWindowTitle(title);
}

}  // namespace kestrel
